// A library for the on-demand loader's tests, built beside their program.

extern "C" __attribute__((visibility("default"))) int marl_probe_answer() { return 42; }
