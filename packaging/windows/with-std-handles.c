// with-std-handles PROGRAM ARGS...: runs the program with this process's standard handles
// given to it explicitly (STARTF_USESTDHANDLES), as QProcess or a redirection in a Windows
// console does. For test-installers: a program that Wine starts from a Unix shell has no
// console window, and Qt's command-line parser would show --version and --help in a message
// box rather than print them. Ends with the program's exit status, 127 when it cannot start.
#include <windows.h>

int wmain(void) {
    // The rest of the command line after this program's own name, quoted or not.
    wchar_t* rest = GetCommandLineW();
    if (*rest == L'"') {
        for (++rest; *rest && *rest != L'"'; ++rest)
            ;
        if (*rest)
            ++rest;
    } else {
        while (*rest && *rest != L' ' && *rest != L'\t')
            ++rest;
    }
    while (*rest == L' ' || *rest == L'\t')
        ++rest;

    STARTUPINFOW start = {.cb = sizeof start, .dwFlags = STARTF_USESTDHANDLES};
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, rest, NULL, NULL, TRUE, 0, NULL, NULL, &start, &process))
        return 127;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)status;
}
