#include <cstdio>

int main()
{
    std::puts("quorrix-cli: not built yet");
    return 2;
}
