// The translation unit that the tests' precompiled header is built with:
// a program, so that it is compiled as the tests are.
int main()
{
    return 0;
}
