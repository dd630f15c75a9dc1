// Every refusal of the widgets, the animated object and the menus: its
// message verbatim, and nothing else changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui2d/c2d_object_ani.h"
#include "ui2d/c2d_object_bar.h"
#include "ui2d/c2d_object_number.h"
#include "ui2d/title_menu.h"
#include "ui2d_fixture.h"

namespace ui2dtest {
namespace {

// Runs a table of refused calls, each row holding the expected message, the call and a check of
// the object's state. One set of widgets and menus, prepared before the table, serves every row,
// so the rows depend on their order and on what earlier rows left behind. For each row the loop
// clears the dialogs, makes the call, compares the last alert and then runs the state check.
class RefusalTest : public Ui2dTest {};

TEST_F(RefusalTest, MessagesAreVerbatimAndChangeNothing) {
  testsupport::WriteDdsImage("model/title/sel_window.dds", 16, 44);
  testsupport::WriteDdsImage("model/title/border_line.dds", 16, 2);
  testsupport::WriteDdsImage("model/title/sign_clear.dds", 8, 8);
  testsupport::WriteDdsImage("model/title/ta_new.dds", 8, 8);
  // The bitmap exists, so the LoadImageFile refusals below cannot be put down to a missing file.
  testsupport::WriteBmpImage("a.bmp", 8, 8);
  C2DObjectBar bar;
  C2DObjectNumber number;
  C2DObjectTime time;
  C2DObjectAni ani;
  // Two frames make 0 and 1 the valid numbers; SetAniFrame(2, 5) is one past the end.
  ani.SetFrameCount(2);
  TitleMenuBase base;
  base.SetRowHeight(48);
  // Five rows of 48 px give the upper extent 5 * 48 / 2 = 120 that the refused view count of 4
  // must leave alone.
  base.SetMenuViewNum(5);
  // Room for one item: the first Add in the table fills it and the second is refused. It also
  // differs from the view count of 5, which is what SetSelKotei objects to.
  base.SetMenuNum(1);
  C2DObject item;
  TitleMenuStr menu;
  ASSERT_EQ(menu.LoadImages(), 1);
  const char* strings[] = {"A", "B"};
  menu.SetStrings(strings, 2, 3, 0);
  // Showing the menu registers it as a task, the state in which SetNewStar and SetCheckStar are
  // refused.
  menu.Show();
  struct Case {
    const char* message;
    std::function<int()> call;  // the result the refused call returned (1 for none)
    std::function<bool()> unchanged;
  };
  const Case cases[] = {
      {"このクラスでは使用できません。", [&] { return bar.LoadImageFile("a.bmp"); }, [&] { return bar.texture == 0; }},
      {"このクラスでは使用できません。", [&] { return number.LoadImageFile("a.bmp"); }, [&] { return number.texture == 0; }},
      {"このクラスでは使用できません。", [&] { return time.LoadImageFile("a.bmp"); }, [&] { return time.texture == 0; }},
      {"C2DObjectAni::LoadImageFile/このメソッドは使用できません。", [&] { return ani.LoadImageFile("a.bmp"); },
       [&] { return ani.frame_textures[0] == 0; }},
      {"C2DObjectAni::SetAniFrame/指定した番号が間違っています。", [&] { return ani.SetAniFrame(2, 5); },
       [&] { return ani.durations[0] == 0 && ani.durations[1] == 0; }},
      {"TitleMenuBase::SetMenuNum/メニューの数は奇数でないといけません。", [&] { base.SetMenuViewNum(4); return 1; },
       [&] { return base.view_count == 5 && base.upper_extent == 120.0f; }},
      {"TitleMenuBase::Add/登録最大数を超えました", [&] { base.Add(&item); return base.Add(&item); },
       [&] { return base.items_added == 1; }},
      {"TitleMenuBase::SetSelKotei/表示する数と登録する数が違います。", [&] { base.SetSelKotei(true); return 1; },
       [&] { return base.fixed == 0; }},
      {"TitleMenuStr::Addは使用できません。", [&] { return menu.Add(&item); }, [&] { return menu.item_count == 2; }},
      {"TitleMenuStr::SetMenuViewNumは使用できません。", [&] { menu.SetMenuViewNum(7); return 1; },
       [&] { return menu.view_count == 3; }},
      {"TitleMenuStr::SetMenuNumは使用できません。", [&] { menu.SetMenuNum(9); return 1; },
       [&] { return menu.item_count == 2; }},
      {"TitleMenuStr::SetCheckStar/タスクに登録されている時は変更できません。", [&] { menu.SetNewStar(); return 1; },
       [&] { return menu.mark_kind == 1 && menu.mark_dx == -45; }},
      {"TitleMenuStr::SetCheckStar/タスクに登録されている時は変更できません。", [&] { menu.SetCheckStar(); return 1; },
       [&] { return menu.mark_kind == 1 && menu.marks[0].texture == menu.clear_sign.texture; }},
      {"TitleMenuStr::SetSelKotei/文字列の数とメニューに表示する数が違います。",
       [&] { menu.item_count = 1; menu.SetSelKotei(true); menu.item_count = 2; return 1; },
       [&] { return menu.fixed == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The first three messages are identical, so without this reset an old alert could pass for a
    // new one.
    testsupport::Headless().dialogs.Reset();
    const int result = c.call();
    ASSERT_FALSE(Alerts().empty());
    EXPECT_EQ(Alerts().back(), c.message);
    EXPECT_TRUE(c.unchanged());
    // Calls without a result are wrapped to return 1; a value other than that has to be 0.
    if (result != 1) {
      EXPECT_EQ(result, 0);
    }
  }
  menu.Hide();
}

}  // namespace
}  // namespace ui2dtest
