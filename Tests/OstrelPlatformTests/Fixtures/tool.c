/* The smallest Mach-O executable: an entry point and nothing else, linked without any SDK. */
int start(void) {
    return 0;
}
