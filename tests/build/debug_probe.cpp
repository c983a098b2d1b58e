// Built with -g on purpose: it carries DWARF sections, so the check of the shipped executables
// has something it must reject.
int main(int argc, char**) {
    return argc > 1 ? 1 : 0;
}
