# Floating-point flags shared by every target that computes results: each
# source operation stays one IEEE-754 double operation (no contraction into
# fused multiply-add, no fast-math), and the square root builtin becomes the
# hardware instruction because it need not set errno.
# -fno-fast-math comes first: it would turn math-errno back on.
set(VELMAR_FP_FLAGS -fno-fast-math -ffp-contract=off -fno-math-errno)

# Library code is freestanding: no exceptions, RTTI or hosted runtime.
set(VELMAR_FREESTANDING_FLAGS -ffreestanding -fno-exceptions -fno-rtti
    -fno-stack-protector -fvisibility=hidden)

set(VELMAR_SANITIZE_FLAGS -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=all -fno-omit-frame-pointer)

# The argument fuzzer (clang only): the code it runs is instrumented for
# libFuzzer and checked by the sanitizers; the fuzzer links libFuzzer's main.
set(VELMAR_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
set(VELMAR_FUZZ_LINK_FLAGS -fsanitize=fuzzer,address,undefined)
