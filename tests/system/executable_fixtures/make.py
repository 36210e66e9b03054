#!/usr/bin/env python3
"""Makes universal.dylib, the image of executable_front.py's Mach-O rows: clang compiles a library whose __DATA,__data
section holds 9,000 bytes of "x" and whose __bss takes 1 MiB of zeros, ld64.lld links it for x86_64 and for arm64, and
llvm-lipo puts the two into one universal binary. And blob.dll, the image of its PE rows: the same library compiled for
x86-64 Windows, with a version resource that llvm-rc compiles, which lld-link links, its .data holding the 9,000 bytes
and, in memory, the zeros behind them. Needs: clang, lld-14, llvm-14."""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = ('char blob[9000] = "' + "x" * 8999 + '";\nstatic char zeros[1 << 20];\n'
          'int f(int i) { return blob[i] + zeros[i]; }\n')
RESOURCES = ('1 VERSIONINFO\nFILEVERSION 1,0,0,0\nBEGIN\n  BLOCK "StringFileInfo"\n  BEGIN\n    BLOCK "040904b0"\n'
             '    BEGIN\n      VALUE "FileDescription", "Example"\n    END\n  END\nEND\n')


def library(folder):
    """blob.dll, as lld-link links it, with no entry point and no runtime."""
    with open(f"{folder}/blob.rc", "w", encoding="ascii") as resources:
        resources.write(RESOURCES)
    subprocess.run(["clang", "-target", "x86_64-pc-windows-msvc", "-c", f"{folder}/blob.c", "-o", f"{folder}/blob.obj"],
                   check=True)
    subprocess.run(["llvm-rc-14", "-fo", f"{folder}/blob.res", f"{folder}/blob.rc"], check=True)
    subprocess.run(["llvm-cvtres-14", "/machine:x64", f"/out:{folder}/blob-res.obj", f"{folder}/blob.res"], check=True)
    subprocess.run(["lld-link-14", "/dll", "/noentry", "/nodefaultlib", "/export:f", "/Brepro", f"/implib:{folder}/blob.lib",
                    f"/out:{os.path.join(HERE, 'blob.dll')}", f"{folder}/blob.obj", f"{folder}/blob-res.obj"],
                   check=True)


def main():
    with tempfile.TemporaryDirectory() as folder:
        with open(f"{folder}/blob.c", "w", encoding="ascii") as source:
            source.write(SOURCE)
        for arch in ("x86_64", "arm64"):
            subprocess.run(["clang", "-target", f"{arch}-apple-macos11", "-c", f"{folder}/blob.c", "-o",
                            f"{folder}/{arch}.o"], check=True)
            subprocess.run(["ld64.lld-14", "-dylib", "-arch", arch, "-platform_version", "macos", "11", "11", "-o",
                            f"{folder}/{arch}.dylib", f"{folder}/{arch}.o"], check=True)
        subprocess.run(["llvm-lipo-14", "-create", f"{folder}/x86_64.dylib", f"{folder}/arm64.dylib", "-output",
                        os.path.join(HERE, "universal.dylib")], check=True)
        library(folder)


if __name__ == "__main__":
    main()
