#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "qwdtool: not built yet\n");
    return 2;
}
