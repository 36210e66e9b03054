#!/usr/bin/env python3
"""Makes universal.dylib, the image of executable_front.py's Mach-O rows: clang compiles a library whose __DATA,__data
section holds 9,000 bytes of "x" and whose __bss takes 1 MiB of zeros, ld64.lld links it for x86_64 and for arm64, and
llvm-lipo puts the two into one universal binary. Needs: clang, lld-14, llvm-14."""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = ('char blob[9000] = "' + "x" * 8999 + '";\nstatic char zeros[1 << 20];\n'
          'int f(int i) { return blob[i] + zeros[i]; }\n')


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


if __name__ == "__main__":
    main()
