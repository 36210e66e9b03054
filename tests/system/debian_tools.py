"""Finds the tools that the system scripts run where Debian puts them. A normal user's PATH leaves out the folders of
the tools for administrators, such as mke2fs, sgdisk and mkfs.cramfs, though anyone may run them on files of their own."""
import os

ADMINISTRATOR_FOLDERS = ("/usr/local/sbin", "/usr/sbin", "/sbin")


def find_tools_where_debian_puts_them():
    """Puts the folders for administrators that PATH lacks at its end, and sets the locale C.UTF-8, for this script and
    the programs it starts: under the POSIX locale of a bare system, readers such as bsdtar write no name beyond ASCII,
    and Python sets a UTF-8 locale for them only where none is set at all."""
    folders = [folder for folder in os.environ.get("PATH", os.defpath).split(os.pathsep) if folder]
    os.environ["PATH"] = os.pathsep.join(folders + [folder for folder in ADMINISTRATOR_FOLDERS if folder not in folders])
    os.environ["LC_ALL"] = "C.UTF-8"
