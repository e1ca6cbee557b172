// The last stage of the sound mix: a peak limiter on the mixed float samples, so that music and
// any number of overlapping effects never reach full scale.
//
// Below the threshold the samples pass bit for bit and the gain stays at 1, so a single effect
// or the music alone is never touched. When the mix rises above the threshold the gain follows
// down almost at once (a tenth of a millisecond), holds for 10 ms and recovers slowly (150 ms),
// so the gain changes stay far below the pitch of the music instead of distorting it. The few
// samples the attack lets through are rounded off by a soft knee that bends towards the ceiling
// and never passes it, so nothing is ever clipped flat.
//
// Process runs on the audio thread: it allocates nothing and takes no lock.
#pragma once

namespace wv {

class TMixLimiter {
 public:
  static constexpr double kThreshold = 0.794;  // -2 dBFS: where limiting starts
  static constexpr double kCeiling = 0.944;    // -0.5 dBFS: no sample ever goes beyond it

  // For interleaved frames of `channels` samples at `rate` frames per second.
  void Configure(int rate, int channels);
  void Reset();
  // Limits `frames` frames in place.
  void Process(float* samples, int frames);
  // The gain applied to the last frame (1 when nothing is being limited).
  double Gain() const { return gain_; }
  int Channels() const { return channels_; }

 private:
  int channels_ = 2;
  double attack_ = 0.0, release_ = 0.0;  // per-frame smoothing coefficients
  int holdFrames_ = 0;
  double gain_ = 1.0;
  int hold_ = 0;
};

}  // namespace wv
