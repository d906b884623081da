/* Prints the processor features that the DLL asks Windows about before it
 * takes a tier above SSE2, one "NAME 0|1" line each, as the system (or wine)
 * reports them. */
#include <windows.h>

#include <stdio.h>

int main(void) {
    printf("avx2 %d\n", IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE) ? 1 : 0);
    printf("avx512f %d\n", IsProcessorFeaturePresent(PF_AVX512F_INSTRUCTIONS_AVAILABLE) ? 1 : 0);
    return 0;
}
