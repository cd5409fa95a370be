// Built with -mavx2 and called only after the CPU has been seen to run AVX2
// and FMA (SLEEF's AVX2 kernels use both). Nothing else may live here: any
// inline function of a shared header compiled in this file could be the copy
// the linker keeps for the whole program.

#include <sleef.h>

void frameSinesAvx2(double left, double leftTwo, double right, double rightTwo, double sines[4]);

void frameSinesAvx2(double left, double leftTwo, double right, double rightTwo, double sines[4]) {
    _mm256_storeu_pd(sines, Sleef_sind4_u10avx2(_mm256_setr_pd(left, leftTwo, right, rightTwo)));
}
