#pragma once

// The draws of std::mt19937 seeded with one number: the same sequence, made 624 at a time with the
// state's words in 32 bits, four to a vector register, where the library keeps each word in 64
// bits and turns and tempers them one by one. The edge points of the sample distribution draw once
// for every candidate pixel of a frame, about a million on a 1920 × 1080 frame of fine texture,
// and the library's generator took a quarter of that distribution's time.
//
// A plain value, used by one thread.

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marquelle::core::analyser {

class TwisterDraws {
 public:
  static constexpr std::size_t kWords = 624;

  // As std::mt19937(seed) seeds its state.
  explicit TwisterDraws(std::uint32_t seed) {
    mState[0] = seed;
    for (std::uint32_t i = 1; i < kWords; ++i) {
      mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + i;
    }
  }

  // The generator's next draw.
  std::uint32_t operator()() {
    if (mNext == kWords) refill();
    return mDraws[mNext++];
  }

 private:
  static constexpr std::size_t kShift = 397;
  static constexpr std::uint32_t kUpper = 0x80000000u;
  static constexpr std::uint32_t kLower = 0x7fffffffu;
  static constexpr std::uint32_t kMatrix = 0x9908b0dfu;

  // Word k turned, from words k and k + 1 and the word `far` positions on (wrapping round).
  static std::uint32_t turned(std::uint32_t word, std::uint32_t next, std::uint32_t far) {
    const std::uint32_t y = (word & kUpper) | (next & kLower);
    return far ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
  }

#if defined(__SSE2__)
  // The same for words k to k + 3.
  void turnFour(std::size_t k, std::size_t far) {
    const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&mState[k]));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&mState[k + 1]));
    const __m128i distant = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&mState[far]));
    const __m128i y = _mm_or_si128(_mm_and_si128(word, _mm_set1_epi32(static_cast<int>(kUpper))),
                                   _mm_and_si128(next, _mm_set1_epi32(static_cast<int>(kLower))));
    const __m128i odd = _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(y, _mm_set1_epi32(1)));
    const __m128i result =
        _mm_xor_si128(_mm_xor_si128(distant, _mm_srli_epi32(y, 1)),
                      _mm_and_si128(odd, _mm_set1_epi32(static_cast<int>(kMatrix))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&mState[k]), result);
  }
#endif

  void refill() {
    constexpr std::size_t first = kWords - kShift;  // 227 words turned from the old ones
    std::size_t k = 0;
#if defined(__SSE2__)
    // Words k + 1 and k + 397 are still the old ones while words k to k + 3 are turned.
    for (; k + 4 <= first; k += 4) turnFour(k, k + kShift);
#endif
    for (; k < first; ++k) mState[k] = turned(mState[k], mState[k + 1], mState[k + kShift]);
#if defined(__SSE2__)
    // From here the far word is one turned already, 227 places before.
    for (; k + 4 <= kWords - 1; k += 4) turnFour(k, k - first);
#endif
    for (; k < kWords - 1; ++k) mState[k] = turned(mState[k], mState[k + 1], mState[k - first]);
    mState[kWords - 1] = turned(mState[kWords - 1], mState[0], mState[kShift - 1]);

    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= kWords; i += 4) {
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&mState[i]));
      y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
      y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), _mm_set1_epi32(0x9d2c5680)));
      y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15),
                                         _mm_set1_epi32(static_cast<int>(0xefc60000u))));
      y = _mm_xor_si128(y, _mm_srli_epi32(y, 18));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&mDraws[i]), y);
    }
#endif
    for (; i < kWords; ++i) {
      std::uint32_t y = mState[i];
      y ^= y >> 11;
      y ^= (y << 7) & 0x9d2c5680u;
      y ^= (y << 15) & 0xefc60000u;
      y ^= y >> 18;
      mDraws[i] = y;
    }
    mNext = 0;
  }

  std::array<std::uint32_t, kWords> mState;
  std::array<std::uint32_t, kWords> mDraws{};
  std::size_t mNext = kWords;
};

}  // namespace marquelle::core::analyser
