// The program's entry. The application object and its modes come with the
// update engine; until then the program refuses to run.
#include <cstdio>

int main() {
  std::fputs("ganlet: this build has no update mode yet\n", stderr);
  return 1;
}
