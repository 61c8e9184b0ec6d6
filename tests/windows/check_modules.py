#!/usr/bin/python3
"""Static checks of a Windows build's modules with objdump (also where the build cannot run).

check_modules.py OBJDUMP BUILD_DIR BITS

- Lamivex.dll exports exactly the eight functions under their plain names, ordinals 1 to 8 in order;
- LamivexDoc.dll and LamivexOut.dll, beside it, export exactly the functions cmake/LamivexDoc.def and
  cmake/LamivexOut.def list;
- each plug-in module (lib/*.pgs) exports exactly the four entry points of an in-process server;
- every module of the build imports system DLLs only (no C++ runtime, libgcc or winpthread DLL), and
  from the two library DLLs only what they export;
- 32-bit: each export of Lamivex.dll is stdcall, its code returning with `ret $N` for its N bytes of
  arguments, and the import library offers the decorated names C callers of lamivex.h link against;
  each export of LamivexDoc.dll and LamivexOut.dll uses the C convention (the caller pops the
  arguments: a plain `ret`).
"""
import pathlib
import re
import subprocess
import sys

EXPORTS = [("Lamivex_GetVersion", 0), ("Lamivex_Open", 12), ("Lamivex_Close", 0),
           ("Lamivex_GetLayerCount", 0), ("Lamivex_GetImageInfo", 4), ("Lamivex_GetImage", 16),
           ("Lamivex_UnderScan", 12), ("Lamivex_Minimize", 8)]
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll",
               "advapi32.dll", "gdi32.dll", "shell32.dll", "ws2_32.dll", "bcrypt.dll", "msimg32.dll",
               "version.dll"}

CMAKE = pathlib.Path(__file__).resolve().parent.parent.parent / "cmake"

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def objdump(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


def check_exports(tool, dll):
    text = objdump(tool, "-p", str(dll))
    base = re.search(r"Export Address Table -- Ordinal Base (\d+)", text)
    if not base or base.group(1) != "1":
        fail(f"{dll.name}: ordinal base is not 1")
    addresses = re.findall(r"^\s+\[\s*(\d+)\] \+base\[\s*(\d+)\]", text, re.M)
    if len(addresses) != len(EXPORTS):
        fail(f"{dll.name}: {len(addresses)} entries in the export address table, not {len(EXPORTS)}")
    table = text.split("[Ordinal/Name Pointer] Table", 1)
    names = re.findall(r"^\s+\[\s*(\d+)\] (\S+)\s*$", table[1].split("\n\n", 1)[0], re.M) if len(table) == 2 else []
    found = {name: int(index) + 1 for index, name in names}  # objdump lists the index from the base
    expected = {name: ordinal for ordinal, (name, _) in enumerate(EXPORTS, start=1)}
    if found != expected:
        fail(f"{dll.name}: exports {sorted(found.items(), key=lambda e: e[1])}, expected {expected}")


PLUGIN_EXPORTS = ["DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"]


def doc_exports(name="LamivexDoc"):
    """The names the module-definition file of LamivexDoc.dll (or LamivexOut.dll) exports."""
    lines = (CMAKE / f"{name}.def").read_text().split("EXPORTS", 1)[1].splitlines()
    return sorted(line.split(";")[0].split()[0] for line in lines if line.split(";")[0].strip())


def export_names(tool, module):
    text = objdump(tool, "-p", str(module)).split("[Ordinal/Name Pointer] Table", 1)
    return re.findall(r"^\s+\[\s*\d+\] (\S+)\s*$", text[1].split("\n\n", 1)[0], re.M) if len(text) == 2 else []


def check_doc_exports(tool, dll):
    names = sorted(export_names(tool, dll))
    if names != doc_exports(dll.stem):
        fail(f"{dll.name}: exports {names}, expected {doc_exports(dll.stem)} (cmake/{dll.stem}.def)")


def check_cdecl(tool, dll):
    code = objdump(tool, "-d", "--no-show-raw-insn", str(dll))
    for name in doc_exports(dll.stem):
        body = re.search(rf"<_{name}>:\n(.*?)(?:\n\n|\Z)", code, re.S)
        if not body:
            fail(f"{dll.name}: no code labelled _{name}")
            continue
        returns = re.findall(r"\bret\s*(\$0x[0-9a-f]+)?", body.group(1))
        # A function that ends by jumping to another (a tail call) returns as that one does.
        for _ in range(4):
            jumps = re.findall(r"\bjmp\s+[0-9a-f]+ <([^+>]+)>", body.group(1))
            if returns or not jumps:
                break
            body = re.search(rf"<{re.escape(jumps[-1])}>:\n(.*?)(?:\n\n|\Z)", code, re.S)
            if not body:
                break
            returns = re.findall(r"\bret\s*(\$0x[0-9a-f]+)?", body.group(1))
        if not returns or any(returns):
            fail(f"{dll.name}: {name} returns with {returns}, expected a plain 'ret' (C convention)")


def check_plugin_exports(tool, module):
    names = export_names(tool, module)
    if sorted(names) != PLUGIN_EXPORTS:
        fail(f"{module.name}: exports {sorted(names)}, expected {PLUGIN_EXPORTS}")


def check_imports(tool, module):
    text = objdump(tool, "-p", str(module))
    for name in re.findall(r"DLL Name: (\S+)", text):
        if name.lower() not in SYSTEM_DLLS | {"lamivex.dll", "lamivexdoc.dll", "lamivexout.dll"}:
            fail(f"{module.name}: imports {name}, which is not a system DLL")
    # What a program takes from the library DLLs it takes by the plain names they export.
    for dll, plain in (("Lamivex", {name for name, _ in EXPORTS}), ("LamivexDoc", set(doc_exports())),
                       ("LamivexOut", set(doc_exports("LamivexOut")))):
        block = re.search(rf"DLL Name: {dll}\.dll\n.*?\n\n", text, re.S | re.I)
        if block:
            for name in re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\S+)", block.group(0), re.M):
                if name not in plain:
                    fail(f"{module.name}: imports {name} from {dll}.dll")


def check_stdcall(tool, dll, implib):
    code = objdump(tool, "-d", "--no-show-raw-insn", str(dll))
    for name, size in EXPORTS:
        body = re.search(rf"<_{name}@{size}>:\n(.*?)(?:\n\n|\Z)", code, re.S)
        if not body:
            fail(f"{dll.name}: no code labelled _{name}@{size}")
            continue
        returns = re.findall(r"\bret\s*(\$0x[0-9a-f]+)?", body.group(1))
        wanted = f"$0x{size:x}" if size else ""
        if not returns or any(r != wanted for r in returns):
            fail(f"{dll.name}: {name} returns with {returns}, expected 'ret {wanted}' (stdcall)")
    symbols = objdump(tool, "-t", str(implib))
    for name, size in EXPORTS:
        if f"__imp__{name}@{size}" not in symbols:
            fail(f"{implib.name}: no import symbol _{name}@{size}")


def main():
    tool, build, bits = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    dll = build / "bin" / "Lamivex.dll"
    doc_dll = build / "bin" / "LamivexDoc.dll"
    out_dll = build / "bin" / "LamivexOut.dll"
    check_exports(tool, dll)
    check_doc_exports(tool, doc_dll)
    check_doc_exports(tool, out_dll)
    plugins = sorted((build / "lib").glob("*.pgs"))
    if len(plugins) != 5:
        fail(f"{build.name}: {len(plugins)} plug-in modules, not 5")
    for module in plugins:
        check_plugin_exports(tool, module)
    modules = sorted(list((build / "bin").glob("*.exe")) + [dll, doc_dll, out_dll] + plugins)
    for module in modules:
        check_imports(tool, module)
    if bits == "32":
        check_stdcall(tool, dll, build / "lib" / "libLamivex.dll.a")
        check_cdecl(tool, doc_dll)
        check_cdecl(tool, out_dll)
    print(f"{build.name}: {len(modules)} modules checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
