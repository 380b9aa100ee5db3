"""What a chart's output file becomes: links, permissions and owners kept,
files and folders refused, long and non-ASCII names, and the tool's own
standard output named as a file."""

import os
import pwd
import re
import subprocess

from tool_support import failure, read_png, run_on_terminal


def nobody():
    """A preexec_fn that runs the tool as user nobody, for whom permission
    bits count (root's writes ignore them), or None if this test runs as
    another user already."""
    if os.geteuid() != 0:
        return None
    user = pwd.getpwnam("nobody")

    def drop_privileges():
        os.setgroups([])
        os.setgid(user.pw_gid)
        os.setuid(user.pw_uid)
    return drop_privileges


def check_output_files(runner, directory):
    """What the output file becomes: links stay links and the file they name
    gets the picture; a replaced file keeps its permissions; a file that may
    not be written, a folder where no temporary file can be made and a
    folder as the output are refused, saying what failed, with nothing
    left behind."""
    folder = os.path.join(directory, "files")
    os.mkdir(folder)
    # Open to user nobody.
    os.chmod(directory, 0o755)
    os.chmod(folder, 0o777)
    small = ["--size", "3", "--range", "1"]

    def path(*names):
        return os.path.join(folder, *names)

    def is_small_picture(name):
        return os.path.isfile(path(name)) and read_png(path(name))[:2] == (3, 3)

    def report(label, status, err, want_status, want_err, problems):
        """Adds a problem unless the status and stderr are as wanted
        (exactly, whatever the line ends)."""
        if (status, err.replace("\r\n", "\n")) != (want_status, want_err):
            problems.insert(0, "status %d, stderr %r; want %d and %r"
                            % (status, err, want_status, want_err))
        runner.report(["chart", "--out", label], problems)

    if runner.native:
        # A dangling link gets the file it names created, through a
        # relative link in another folder too.
        os.symlink("made.png", path("dangling.png"))
        os.mkdir(path("sub"))
        os.symlink("../made-too.png", path("sub", "up.png"))
        for link, made in [("dangling.png", "made.png"), ("sub/up.png", "made-too.png")]:
            status, _, err = runner.run(["chart", "--out", path(link)] + small)
            problems = [] if os.path.islink(path(link)) else ["%s is no longer a link" % link]
            if not is_small_picture(made):
                problems.append("%s is not the 3x3 picture" % made)
            report(link + " (a dangling link to %s)" % made, status, err, 0, "", problems)
        # Links that name each other name no file.
        os.symlink("loop-b.png", path("loop-a.png"))
        os.symlink("loop-a.png", path("loop-b.png"))
        status, _, err = runner.run(["chart", "--out", path("loop-a.png")] + small)
        report("loop-a.png (links in a loop)", status, err, 1,
               failure("chart", "cannot open '%s': Too many levels of symbolic links"
                       % path("loop-a.png")), [])
        os.remove(path("loop-a.png"))
        os.remove(path("loop-b.png"))
        leftovers = sorted(os.listdir(folder)) + sorted(os.listdir(path("sub")))
        runner.report(["chart", "--out", "(links)", "leaves nothing behind"],
                      [] if leftovers == ["dangling.png", "made-too.png", "made.png", "sub",
                                          "up.png"] else ["folders hold %r" % leftovers])

        # The permissions of a replaced file stay.
        for mode in [0o600, 0o751, 0o664]:
            name = "mode%o.png" % mode
            with open(path(name), "wb") as f:
                f.write(b"old")
            os.chmod(path(name), mode)
            status, _, err = runner.run(["chart", "--out", path(name)] + small)
            got = os.stat(path(name)).st_mode & 0o7777
            problems = [] if got == mode else ["mode %o, want %o" % (got, mode)]
            if not is_small_picture(name):
                problems.append("not replaced by the 3x3 picture")
            report(name + " (mode %o)" % mode, status, err, 0, "", problems)

        # So do its owner and group, where the tool may give them (as root).
        if os.geteuid() == 0:
            user = pwd.getpwnam("nobody")
            with open(path("owned.png"), "wb") as f:
                f.write(b"old")
            os.chown(path("owned.png"), user.pw_uid, user.pw_gid)
            status, _, err = runner.run(["chart", "--out", path("owned.png")] + small)
            info = os.stat(path("owned.png"))
            problems = [] if (info.st_uid, info.st_gid) == (user.pw_uid, user.pw_gid) else \
                ["owned by %d:%d, want %d:%d" % (info.st_uid, info.st_gid, user.pw_uid, user.pw_gid)]
            if not is_small_picture("owned.png"):
                problems.append("not replaced by the 3x3 picture")
            report("owned.png (owned by nobody)", status, err, 0, "", problems)

        # Refused as writing in place would be: a read-only file; and a
        # writable file in a folder where no temporary file can be made.
        locked = path("locked")
        os.mkdir(locked)
        for name, file_mode, folder_mode, want in [
                ("read-only.png", 0o444, 0o777,
                 "cannot open '%s': Permission denied" % path("read-only.png")),
                ("locked/writable.png", 0o666, 0o555,
                 "cannot create a temporary file in '%s': Permission denied" % locked)]:
            with open(path(name), "wb") as f:
                f.write(b"old contents")
            os.chmod(path(name), file_mode)
            os.chmod(locked, folder_mode)
            before = sorted(os.listdir(folder)) + sorted(os.listdir(locked))
            result = subprocess.run(runner.command + ["chart", "--out", path(name)] + small,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    preexec_fn=nobody(), timeout=300)
            problems = []
            with open(path(name), "rb") as f:
                if f.read() != b"old contents":
                    problems.append("%s changed" % name)
            after = sorted(os.listdir(folder)) + sorted(os.listdir(locked))
            if after != before:
                problems.append("folders hold %r, held %r" % (after, before))
            report(name + " (as user nobody)", result.returncode, result.stderr.decode(), 1,
                   failure("chart", want), problems)
            os.chmod(locked, 0o777)

    else:
        # Windows: a read-only file (Wine's for mode 444) is refused even
        # for an administrator.
        name = path("read-only.png")
        with open(name, "wb") as f:
            f.write(b"old contents")
        os.chmod(name, 0o444)
        status, _, err = runner.run(["chart", "--out", name] + small)
        with open(name, "rb") as f:
            problems = [] if f.read() == b"old contents" else ["read-only.png changed"]
        if sorted(os.listdir(folder)) != ["read-only.png"]:
            problems.append("folder holds %r" % sorted(os.listdir(folder)))
        report("read-only.png (mode 444)", status, err, 1,
               failure("chart", "cannot open '%s': Permission denied" % name), problems)
        os.remove(name)

    # A folder is not a file to write, with the same message everywhere.
    status, _, err = runner.run(["chart", "--out", folder] + small)
    report("(a folder)", status, err, 1,
           failure("chart", "cannot open '%s': Is a directory" % folder), [])


# The environment for names outside ASCII: Wine reads the command line and
# writes to terminals in the locale's character set.
UTF8_ENVIRONMENT = dict(os.environ, LC_ALL="C.UTF-8")


def check_long_names(runner, directory):
    """A path longer than Windows' classic 260 characters, and a file name
    of 250 bytes (near the 255 a name may have), are written like any."""
    deep = os.path.join(directory, *[letter * 90 for letter in "abc"])
    os.makedirs(deep)
    for folder, name in [(deep, "x.png"), (directory, "n" * 246 + ".png")]:
        target = os.path.join(folder, name)
        status, out, err = runner.run(["chart", "--out", target, "--size", "3", "--range", "1"])
        problems = [] if (status, out, err) == (0, "", "") else \
            ["status %d, stdout %r, stderr %r" % (status, out, err)]
        if status == 0 and read_png(target)[:2] != (3, 3):
            problems.append("not the 3x3 picture")
        leftovers = [n for n in os.listdir(folder) if n.startswith(".") or n.endswith(".tmp")]
        if leftovers:
            problems.append("left behind %r" % leftovers)
        runner.report(["chart", "--out", "(%d characters: %s...)" % (len(target), name[:8])],
                      problems)
        if os.path.exists(target):
            os.remove(target)


def check_own_descriptors(runner, directory):
    """--out /dev/stdout and /dev/fd/1 write through the tool's standard
    output: into a pipe, and into a file at its offset, so that what the
    shell writes before and after stays around the picture."""
    small = ["--size", "3", "--range", "1"]
    _, _, _ = runner.run(["chart", "--out", os.path.join(directory, "ref.png")] + small)
    with open(os.path.join(directory, "ref.png"), "rb") as f:
        picture = f.read()
    for out in ["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"]:
        result = subprocess.run(runner.command + ["chart", "--out", out] + small,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        runner.report(["chart", "--out", out, "| (a pipe)"],
                      [] if (result.returncode, result.stderr, result.stdout) == (0, b"", picture)
                      else ["status %d, stderr %r, %d bytes" % (result.returncode, result.stderr,
                                                                 len(result.stdout))])
        path = os.path.join(directory, "framed.bin")
        with open(path, "wb") as f:
            f.write(b"before\n")
            f.flush()
            result = subprocess.run(runner.command + ["chart", "--out", out] + small, stdout=f,
                                    stderr=subprocess.PIPE, timeout=300)
            f.write(b"after\n")
        with open(path, "rb") as f:
            got = f.read()
        runner.report(["chart", "--out", out, "> (a file)"],
                      [] if (result.returncode, result.stderr, got) ==
                      (0, b"", b"before\n" + picture + b"after\n")
                      else ["status %d, stderr %r, file %r" % (result.returncode, result.stderr,
                                                               got[:40])])


def check_unicode_names(runner, directory):
    """File names outside ASCII (and outside any ANSI code page of Windows)
    are written as given and shown as given in messages, on a pipe and on a
    terminal."""
    folder = os.path.join(directory, "unicode")
    os.mkdir(folder)
    for name in ["snow\u2603man.png", "\u65e5\u672c.png", "caf\u00e9.png"]:
        status, _, err = runner.run(["chart", "--out", os.path.join(folder, name), "--size", "3",
                                     "--range", "1"], env=UTF8_ENVIRONMENT)
        problems = [] if (status, err) == (0, "") else ["status %d, stderr %r" % (status, err)]
        if name not in os.listdir(folder):
            problems.append("folder holds %r" % os.listdir(folder))
        elif read_png(os.path.join(folder, name))[:2] != (3, 3):
            problems.append("not the 3x3 picture")
        runner.report(["chart", "--out", name], problems)
    missing = os.path.join(folder, "\u65e5\u672c", "snow\u2603man.png")
    want = failure("chart", "cannot open '%s': .+" % re.escape(missing))
    status, _, err = runner.run(["chart", "--out", missing], env=UTF8_ENVIRONMENT)
    err = err.replace("\r\n", "\n")
    runner.report(["chart", "--out", missing, "(missing folder)"],
                  [] if status == 1 and re.fullmatch(want, err)
                  else ["status %d, stderr %r" % (status, err)])
    status, text, _ = run_on_terminal(runner.stream_command + ["chart", "--out", missing], "stderr",
                                      env=UTF8_ENVIRONMENT)
    # Wine's console adds control sequences and breaks lines at 80 columns.
    shown = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text).replace("\n", "")
    runner.report(["chart", "--out", missing, "(missing folder, stderr a terminal)"],
                  [] if status == 1 and "cannot open '%s': " % missing in shown
                  else ["status %d, terminal shows %r" % (status, text)])
