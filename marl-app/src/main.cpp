#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs("marlpdf: nothing to run yet\n", stderr);
  return 2;
}
