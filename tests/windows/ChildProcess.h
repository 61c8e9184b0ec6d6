// Runs another program and waits for it, for the Windows tests that need a second process.
#pragma once

#include <windows.h>

#include <string>

// Runs `commandLine` as a process of its own and answers its exit code, or `notStarted` when it
// cannot be started.
inline DWORD RunProcess(std::wstring commandLine, DWORD notStarted) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return notStarted;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = notStarted;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}
