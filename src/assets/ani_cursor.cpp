// Frame-by-frame evaluation of one ANI channel: linear segments, Kochanek-
// Bartels spline segments and the ramp from the last key back toward the
// start key. Frame arithmetic is done in double, so frames anywhere in the
// i32 range neither overflow nor lose their order.
#include <cmath>

#include "assets/ani_data.h"

namespace {

// Below every frame: a cursor heading for no key enters the next segment.
constexpr double kBeforeAll = -10000000.0;
// Above every frame, for backward play.
constexpr double kAfterAll = 1000000.0;

double TimeFactor(double span, double whole) { return whole != 0.0 ? span / whole : 0.0; }

// The value of key `key` of the channel, or the channel's rest value when
// there is no such key.
float KeyValueOrRest(const CAniChannel& channel, int key, int channel_index) {
  return channel.key_count > 0 && key >= 0 && key < channel.key_count
             ? static_cast<float>(channel.keys[static_cast<size_t>(key)].value)
             : AniRestValue(channel_index);
}

}  // namespace

bool AniHermite(const CAniKey* k, int n, int first, double t, double* out) {
  if (first < 0 || first + 1 >= n) return false;
  const CAniKey& p1 = k[first];
  const CAniKey& p2 = k[first + 1];
  const CAniKey& p0 = first == 0 ? p1 : k[first - 1];
  const CAniKey& p3 = first + 1 == n - 1 ? p2 : k[first + 2];
  const double y0 = p0.value, y1 = p1.value, y2 = p2.value, y3 = p3.value;
  const double f0 = p0.frame, f1 = p1.frame, f2 = p2.frame, f3 = p3.frame;
  // Outgoing tangent at P1 and incoming tangent at P2, each scaled to the
  // length of this segment against the span of its neighbours.
  const double td = (1.0 - p1.tension) *
                    ((1.0 + p1.continuity) * (1.0 + p1.bias) * (y1 - y0) +
                     (1.0 - p1.continuity) * (1.0 - p1.bias) * (y2 - y1)) *
                    TimeFactor(f2 - f1, f2 - f0);
  const double ts = (1.0 - p2.tension) *
                    ((1.0 + p2.continuity) * (1.0 - p2.bias) * (y3 - y2) +
                     (1.0 - p2.continuity) * (1.0 + p2.bias) * (y2 - y1)) *
                    TimeFactor(f2 - f1, f3 - f1);
  const double t2 = t * t, t3 = t2 * t;
  const double h1 = 2.0 * t3 - 3.0 * t2 + 1.0;
  const double h2 = -2.0 * t3 + 3.0 * t2;
  const double h3 = t3 - 2.0 * t2 + t;
  const double h4 = t3 - t2;
  *out = h1 * y1 + h2 * y2 + h3 * td + h4 * ts;
  return true;
}

void CAniCursor::ToStart(const CAniChannel& channel, int channel_index) {
  key = channel.start_key;
  value = KeyValueOrRest(channel, key, channel_index);
  past_last = 0;
  linear = 1;
  step = 0.0;
}

void CAniCursor::ToEnd(const CAniChannel& channel, int channel_index) {
  key = channel.end_key;
  value = KeyValueOrRest(channel, key, channel_index);
  linear = 1;
  step = 0.0;
}

void CAniCursor::EnterSegment(const CAniKey& a, const CAniKey& b, double clock) {
  linear = b.linear;
  const double d = static_cast<double>(b.frame) - a.frame;
  if (!(d > 0.0)) {
    // No length to travel: the second key's value at once, then held.
    linear = 1;
    step = 0.0;
    parameter = 1.0;
    value = static_cast<float>(b.value);
    return;
  }
  parameter = (clock - a.frame) / d;
  if (linear) {
    step = (b.value - a.value) / d;
    value = static_cast<float>(a.value + parameter * (b.value - a.value));
  } else {
    step = 1.0 / d;
    if (parameter == 1.0) {
      value = static_cast<float>(b.value);
    } else if (parameter == 0.0) {
      value = static_cast<float>(a.value);
    }
    // Entered between two frames: last frame's value stays for this frame.
  }
}

void CAniCursor::StepForward(const CAniChannel& channel, int /*start_frame*/, int end_frame, double clock,
                             double speed) {
  const int n = channel.key_count;
  if (n <= 0) return;  // a channel without keys keeps its rest value
  const CAniKey* k = channel.keys.data();
  const double frame = std::trunc(clock);
  const double threshold = key >= 0 && key < n ? static_cast<double>(k[key].frame) : kBeforeAll;
  if (!past_last && frame >= threshold) {
    ++key;
    if (key >= 1 && key < n) {
      EnterSegment(k[key - 1], k[key], clock);
    } else if (key < n) {
      // Heading for no key before the first: hold the first key.
      linear = 1;
      step = 0.0;
      value = static_cast<float>(k[key].value);
    } else {
      // Past the last key: ramp back toward the start key by the end frame.
      linear = 1;
      const double r = static_cast<double>(end_frame) - frame;
      const int start = channel.start_key >= 0 && channel.start_key < n ? channel.start_key : 0;
      step = r > 0.0 ? (k[start].value - k[n - 1].value) / r : 0.0;
      value = static_cast<float>(k[n - 1].value);
      past_last = 1;
      key = n - 1;
    }
    return;
  }
  if (linear) {
    value = static_cast<float>(value + step * speed);
  } else {
    parameter += step * speed;
    double v;
    if (AniHermite(k, n, key - 1, parameter, &v)) value = static_cast<float>(v);
  }
}

void CAniCursor::StepBackward(const CAniChannel& channel, int start_frame, int /*end_frame*/, double clock,
                              double speed) {
  const int n = channel.key_count;
  if (n <= 0) return;
  const CAniKey* k = channel.keys.data();
  const double frame = std::trunc(clock);
  const double threshold = key >= n ? kAfterAll : key >= 0 ? static_cast<double>(k[key].frame) : kBeforeAll;
  if (!past_last && frame <= threshold) {
    --key;
    const int start = channel.start_key >= 0 && channel.start_key < n ? channel.start_key : 0;
    if (key >= start && key + 1 < n) {
      EnterSegment(k[key], k[key + 1], clock);
    } else {
      // The start key has been passed: ramp toward the end key.
      const int from = key + 1 >= 0 && key + 1 < n ? key + 1 : start;
      const int end = channel.end_key >= 0 && channel.end_key < n ? channel.end_key : n - 1;
      linear = 1;
      const double r = frame - static_cast<double>(start_frame);
      step = r > 0.0 ? (k[from].value - k[end].value) / r : 0.0;
      value = static_cast<float>(k[from].value);
      past_last = 1;
      key = from;
    }
    return;
  }
  if (linear) {
    value = static_cast<float>(value - step * speed);
  } else {
    parameter -= step * speed;
    double v;
    if (AniHermite(k, n, key, parameter, &v)) value = static_cast<float>(v);
  }
}
