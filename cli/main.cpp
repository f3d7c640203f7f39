#include <cstdio>
int main() { std::puts("vexlo"); return 0; }
