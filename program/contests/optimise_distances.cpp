#include "contests/optimise_distances.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

void TOptVecColumns::Assign(const std::vector<TOptVec>& all, const std::vector<int>& entries) {
  const size_t n = entries.size();
  x.resize(n);
  y.resize(n);
  z.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const TOptVec& v = all[static_cast<size_t>(entries[k])];
    x[k] = v.x;
    y[k] = v.y;
    z[k] = v.z;
  }
}

namespace {

// The arc from the half chord: acos(d) = 2 asin(s), s = sqrt((1 - d) / 2),
// where 1 - d is exact for d from 0.5 on. asin(s) = s (1 + x (C1 + x (C2 +
// ...))) with x = s^2; from d = FastDot on, x stays below 0.01 and the terms
// left out weigh less than 2e-18 of s.
constexpr double C1 = 1.0 / 6, C2 = 3.0 / 40, C3 = 5.0 / 112, C4 = 35.0 / 1152, C5 = 63.0 / 2816, C6 = 231.0 / 13312,
                 C7 = 143.0 / 10240;
constexpr double FastDot = 0.9801;  // about 0.2 rad, 1270 km
// The series' value differs from the exactly rounded arc cosine times the
// radius by less than 6e-16 of it (the root, the sum and the product round
// by half a unit each, the arc cosine and its product by at most as much);
// the bounds below leave a factor of three beyond that.
constexpr double Below = 1 - 2e-15, Above = 1 + 2e-15;
constexpr double CutLow = OptSameSphereRad * (1 - 1e-13), CutHigh = OptSameSphereRad * (1 + 1e-13);

void RowExact(const TOptVec& a, const TOptVecColumns& b, size_t first, size_t last, float* out) noexcept {
  for (size_t k = first; k < last; ++k)
    out[k - first] = static_cast<float>(OptVecDistance(a, TOptVec{b.x[k], b.y[k], b.z[k]}));
}

#if defined(__SSE2__)
// Lane k of out is settled by the series when bit k of the answer is set
// (a lane below the cut is written as 0).
// The dot product sums in the order OptDot sums.
int Row2(const TOptVec& a, const double* x, const double* y, const double* z, float* out) noexcept {
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d dot = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(a.x), _mm_loadu_pd(x)),
                                            _mm_mul_pd(_mm_set1_pd(a.y), _mm_loadu_pd(y))),
                                 _mm_mul_pd(_mm_set1_pd(a.z), _mm_loadu_pd(z)));
  const __m128d xx = _mm_mul_pd(_mm_sub_pd(one, _mm_min_pd(dot, one)), _mm_set1_pd(0.5));
  const __m128d s = _mm_sqrt_pd(xx);
  __m128d p = _mm_set1_pd(C7);
  for (const double c : {C6, C5, C4, C3, C2, C1}) p = _mm_add_pd(_mm_mul_pd(p, xx), _mm_set1_pd(c));
  const __m128d as = _mm_add_pd(s, _mm_mul_pd(s, _mm_mul_pd(xx, p)));
  const __m128d delta = _mm_add_pd(as, as);
  const __m128d value = _mm_mul_pd(delta, _mm_set1_pd(EarthRadiusM));
  const __m128 f = _mm_cvtpd_ps(value);
  const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(value, _mm_set1_pd(Below)));
  const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(value, _mm_set1_pd(Above)));
  const int near = _mm_movemask_pd(_mm_cmpge_pd(dot, _mm_set1_pd(FastDot)));
  const int zero = _mm_movemask_pd(_mm_cmplt_pd(delta, _mm_set1_pd(CutLow)));
  const int cut = _mm_movemask_pd(_mm_cmpgt_pd(delta, _mm_set1_pd(CutHigh)));
  const int same = _mm_movemask_ps(_mm_cmpeq_ps(lo, hi)) & 3;
  alignas(16) float v[4];
  _mm_store_ps(v, f);
  out[0] = (zero & 1) ? 0.0f : v[0];
  out[1] = (zero & 2) ? 0.0f : v[1];
  return near & (zero | (cut & same));
}
#endif

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) int Row4(const TOptVec& a, const double* x, const double* y, const double* z,
                                         float* out, int& zeroLanes) noexcept {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d dot = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(a.x), _mm256_loadu_pd(x)),
                                                  _mm256_mul_pd(_mm256_set1_pd(a.y), _mm256_loadu_pd(y))),
                                    _mm256_mul_pd(_mm256_set1_pd(a.z), _mm256_loadu_pd(z)));
  const __m256d xx = _mm256_mul_pd(_mm256_sub_pd(one, _mm256_min_pd(dot, one)), _mm256_set1_pd(0.5));
  const __m256d s = _mm256_sqrt_pd(xx);
  __m256d p = _mm256_set1_pd(C7);
  for (const double c : {C6, C5, C4, C3, C2, C1}) p = _mm256_add_pd(_mm256_mul_pd(p, xx), _mm256_set1_pd(c));
  const __m256d as = _mm256_add_pd(s, _mm256_mul_pd(s, _mm256_mul_pd(xx, p)));
  const __m256d delta = _mm256_add_pd(as, as);
  const __m256d value = _mm256_mul_pd(delta, _mm256_set1_pd(EarthRadiusM));
  const __m128 f = _mm256_cvtpd_ps(value);
  const __m128 lo = _mm256_cvtpd_ps(_mm256_mul_pd(value, _mm256_set1_pd(Below)));
  const __m128 hi = _mm256_cvtpd_ps(_mm256_mul_pd(value, _mm256_set1_pd(Above)));
  const int near = _mm256_movemask_pd(_mm256_cmp_pd(dot, _mm256_set1_pd(FastDot), _CMP_GE_OQ));
  const int zero = _mm256_movemask_pd(_mm256_cmp_pd(delta, _mm256_set1_pd(CutLow), _CMP_LT_OQ));
  const int cut = _mm256_movemask_pd(_mm256_cmp_pd(delta, _mm256_set1_pd(CutHigh), _CMP_GT_OQ));
  const int same = _mm_movemask_ps(_mm_cmpeq_ps(lo, hi));
  _mm_storeu_ps(out, f);
  zeroLanes = zero;
  return near & (zero | (cut & same));
}

__attribute__((target("avx2"))) void RowAvx2(const TOptVec& a, const TOptVecColumns& b, size_t first, size_t last,
                                             float* out) noexcept {
  size_t k = first;
  for (; k + 4 <= last; k += 4) {
    float* o = out + (k - first);
    int zero = 0;
    const int settled = Row4(a, b.x.data() + k, b.y.data() + k, b.z.data() + k, o, zero);
    if (settled != 15 || zero != 0)
      for (int q = 0; q < 4; ++q) {
        if (!(settled & (1 << q)))
          o[q] = static_cast<float>(OptVecDistance(a, TOptVec{b.x[k + q], b.y[k + q], b.z[k + q]}));
        else if (zero & (1 << q))
          o[q] = 0.0f;
      }
  }
  RowExact(a, b, k, last, out + (k - first));
}
#endif

}  // namespace

void RowDistances(const TOptVec& a, const TOptVecColumns& b, size_t first, size_t last, float* out,
                  TRowWidth width) noexcept {
  if (width == TRowWidth::Exact || last <= first) {
    RowExact(a, b, first, last, out);
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && width == TRowWidth::Best) {
    RowAvx2(a, b, first, last, out);
    return;
  }
#endif
#if defined(__SSE2__)
  size_t k = first;
  for (; k + 2 <= last; k += 2) {
    float* o = out + (k - first);
    const int settled = Row2(a, b.x.data() + k, b.y.data() + k, b.z.data() + k, o);
    for (int q = 0; q < 2; ++q)
      if (!(settled & (1 << q))) o[q] = static_cast<float>(OptVecDistance(a, TOptVec{b.x[k + q], b.y[k + q], b.z[k + q]}));
  }
  RowExact(a, b, k, last, out + (k - first));
#else
  RowExact(a, b, first, last, out);
#endif
}
