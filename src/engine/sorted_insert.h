#pragma once
// The binary insertion shared by the task manager's 2D arrays (ascending by
// draw-order key) and the hit lists (ascending by time of impact).
//
// The search is the game's own, kept as it is because draw and hit order
// depend on it: it is not a stable sort. A new key equal to existing keys
// lands in front of the run of equal keys when the search meets the run, and
// otherwise just before or after the last entry it compared, which depends on
// the array's size and contents.
// Position at which a new entry with key `k` goes into `count` entries whose
// keys ascend. `key_at(i)` returns the key of entry i (0-based).
template <typename KeyAt>
int SortedInsertIndex(int count, float k, KeyAt key_at) {
  if (count <= 0) return 0;
  int lo = 0;
  int size = count;
  while (size > 1) {
    const int mid = lo + (size + 1) / 2;  // counted from 1: entry mid sits at position mid - 1
    const float probe = key_at(mid - 1);
    if (probe == k) {
      int p = mid - 1;
      while (p > 0 && key_at(p - 1) == k) --p;  // to the first entry of the run of equal keys
      return p;
    }
    if (probe < k) lo = mid;
    size /= 2;
  }
  return key_at(lo) > k ? lo : lo + 1;
}

// Moves entries [index, count) up by one, stores `value` at `index` and grows
// `count`. The caller has checked that there is room.
template <typename T>
void InsertAtIndex(T* entries, int& count, int index, const T& value) {
  for (int i = count; i > index; --i) entries[i] = entries[i - 1];
  entries[index] = value;
  ++count;
}

// Removes entry `index`, moving the later ones down by one.
template <typename T>
void RemoveAtIndex(T* entries, int& count, int index) {
  for (int i = index; i + 1 < count; ++i) entries[i] = entries[i + 1];
  --count;
}
