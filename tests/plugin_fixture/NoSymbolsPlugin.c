/* A shared library that exports nothing the plug-in loader knows. */
__attribute__((visibility("default"))) int lumoraFixtureUnrelated(void)
{
    return 42;
}
