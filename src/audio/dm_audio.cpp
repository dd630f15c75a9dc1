#include "audio/dm_audio.h"

#include "engine/error_report.h"
#include "engine/settings.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

plat::Audio& Device() { return *plat::Installed().audio; }

// Sets one volume on a run of buses; the first refusal ends the run.
int SetPathVolumes(const int* buses, int count, int32_t volume, const char* message) {
  for (int i = 0; i < count; ++i) {
    if (Device().SetBusVolume(buses[i], volume) != plat::Status::Ok) {
      ShowError(message);
      return 0;
    }
  }
  return 1;
}

// The effect's one parameter from the stage value v, computed in float so
// that v = 1 lands exactly on each maximum.
float EffectField(uint8_t type, float v) {
  switch (type) {
    case 1: return v * 198.0f - 99.0f;          // chorus feedback, %
    case 2: return v * 99.0f + 1.0f;            // compressor ratio
    case 3: return v * 100.0f;                  // distortion edge, %
    case 4: return v * 100.0f;                  // echo feedback, %
    case 5: return v * 0.3f;                    // I3DL2 reflections delay, s
    case 6: return v * 198.0f - 99.0f;          // flanger feedback, %
    case 7: return v == 0.0f ? 0.0f : 1.0f;     // gargle: triangle, else square
    case 8: return v * 30.0f - 15.0f;           // ParamEq gain, dB
    case 9: return v * 96.0f - 96.0f;           // Waves reverb in-gain, dB
    default: return 0.0f;
  }
}

}  // namespace

int InitDMAudio() {
  const plat::Status started = Device().Start();
  if (started != plat::Status::Ok) {
    ShowErrorHr(started, "InitAudioに失敗");
    return 0;
  }
  // Files are opened relative to the current directory; one that cannot be
  // read ends the start-up. Its length is no limit.
  if (plat::Installed().files->CurrentDir().empty()) {
    ShowError("カレントディレクトリの取得に失敗\nディレクトリの文字数が多すぎます。");
    return 0;
  }
  SetSEVolume(ReadSeVolume());
  SetBGMVolume(ReadBgmVolume());
  return 1;
}

void ReleaseDMAudio() { Device().Stop(); }

int SetBGMVolume(int32_t volume) {
  static constexpr int kBuses[] = {0, 1};
  return SetPathVolumes(kBuses, 2, volume, "BGMのボリュームの設定に失敗");
}

int SetSEVolume(int32_t volume) {
  static constexpr int kBuses[] = {2, 3, 4};
  return SetPathVolumes(kBuses, 3, volume, "SEのボリュームの設定に失敗");
}

int InitDMEffect(int path, uint8_t type, float value) {
  if (path != kSeAudioPath) {
    ShowError("エフェクトを設定できないパスに、エフェクトを設定しようとしました。");
    return 0;
  }
  if (type > 9) {
    ShowError("未定義のエフェクトタイプです。");
    return 0;
  }
  const plat::Status set = Device().SetBusEffect(kSeAudioPath, static_cast<plat::Fx>(type));
  if (set != plat::Status::Ok) {
    ShowErrorHr(set, type == 0 ? "InitDMEffect/SetFXに失敗" : "エフェクトの設定に失敗");
    return 0;
  }
  if (type == 0) return 1;
  // A refused parameter ends only this step: the effect stays on with its
  // defaults and the stage goes on.
  const plat::Status param = Device().SetEffectParam(kSeAudioPath, EffectField(type, value));
  if (param != plat::Status::Ok) ShowErrorHr(param, "エフェクト・パラメータの設定に失敗");
  return 1;
}
