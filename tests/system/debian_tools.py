"""Finds the tools that the system scripts run where Debian puts them. A normal user's PATH leaves out the folders of
the tools for administrators, such as mke2fs, sgdisk and mkfs.cramfs, though anyone may run them on files of their own."""
import os
import pathlib
import subprocess

ADMINISTRATOR_FOLDERS = ("/usr/local/sbin", "/usr/sbin", "/sbin")


def find_tools_where_debian_puts_them():
    """Puts the folders for administrators that PATH lacks at its end, and sets the locale C.UTF-8, for this script and
    the programs it starts: under the POSIX locale of a bare system, readers such as bsdtar write no name beyond ASCII,
    and Python sets a UTF-8 locale for them only where none is set at all."""
    folders = [folder for folder in os.environ.get("PATH", os.defpath).split(os.pathsep) if folder]
    os.environ["PATH"] = os.pathsep.join(folders + [folder for folder in ADMINISTRATOR_FOLDERS if folder not in folders])
    os.environ["LC_ALL"] = "C.UTF-8"


# Time enough for any reader on any file that the system scripts make, on a machine as loaded as CI's. A reader that
# has not ended by then has not given an answer: its run fails the script rather than reading as one that took nothing.
READER_TIME_LIMIT = 900


class ReaderOutOfTime(RuntimeError):
    pass


def kept_or(arguments, temporary):
    """The folder that `--keep FOLDER` names among the script's arguments, made where it is missing, else the
    temporary one: where a script leaves the files that it makes."""
    folder = pathlib.Path(arguments[arguments.index("--keep") + 1] if "--keep" in arguments else temporary)
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def run_reader(command, **options):
    """subprocess.run for a reader, within READER_TIME_LIMIT seconds."""
    try:
        return subprocess.run(command, timeout=READER_TIME_LIMIT, **options)
    except subprocess.TimeoutExpired as expired:
        raise ReaderOutOfTime(f"{' '.join(map(str, command))} did not end within {READER_TIME_LIMIT} s") from expired
