"""The build step behind pyproject.toml: the extension module morvel._morvel
is built by CMake (the target morvel_python of python/CMakeLists.txt, which
links the library's conversion core into it, each CPU tier's unit with its own
flags) and put inside the package. The wheel is tagged for this interpreter
and platform, for example cp311-cp311-linux_x86_64.

Needs CMake 3.21, a C++17 compiler and Python's headers; Ninja is used when it
is on PATH. CMAKE_ARGS adds arguments to the configure step (for example
CMAKE_ARGS=-DMORVEL_SIMD=OFF). Each build directory is named by all that its
configure step was given (this interpreter, the arguments, CMAKE_ARGS, the
compilers and flags of the environment), so that no build reuses a CMake cache
made with other options or for another interpreter.

The metadata is in setup.cfg."""

import base64
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

from setuptools import Command, Extension, setup
from setuptools.command.build_ext import build_ext

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:  # setuptools before 70.1
    try:
        from wheel.bdist_wheel import bdist_wheel
    except ImportError:  # and no wheel package either
        bdist_wheel = None

HERE = os.path.dirname(os.path.abspath(__file__))

def version():
    # The header's MORVEL_VERSION is the one source of the version.
    with open(os.path.join(HERE, "include", "morvel.h")) as header:
        return re.search(r'^#define MORVEL_VERSION "([0-9.]+)"$', header.read(), re.M).group(1)


class BuildWithCMake(build_ext):
    """build_ext for the one extension: CMake builds it, setuptools places it."""

    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            raise SystemExit("morvel: building the extension needs CMake 3.21 or newer on PATH")
        options = ["-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF", "-DMORVEL_BUILD_TOOL=OFF",
                   "-DMORVEL_BUILD_BINDINGS=ON", "-DMORVEL_BUILD_SQLITE=OFF",
                   "-DPython3_EXECUTABLE=" + sys.executable]
        if "CMAKE_GENERATOR" not in os.environ and shutil.which("ninja"):
            options += ["-G", "Ninja"]
        options += shlex.split(os.environ.get("CMAKE_ARGS", ""))
        # CMake reads these only when it makes a cache.
        environment = {name: os.environ.get(name) for name in (
            "CC", "CXX", "CFLAGS", "CXXFLAGS", "LDFLAGS", "CMAKE_GENERATOR", "CMAKE_TOOLCHAIN_FILE")}
        given = json.dumps([os.path.realpath(sys.executable), sys.version, sysconfig.get_paths()["include"],
                            cmake, options, environment])
        build_dir = os.path.join(os.path.abspath(self.build_temp),
                                 "cmake-" + hashlib.sha256(given.encode()).hexdigest()[:16])
        configure = [cmake, "-S", HERE, "-B", build_dir] + options
        build = [cmake, "--build", build_dir, "--config", "Release", "--target", "morvel_python"]
        for command in (configure, build):
            self.announce(" ".join(command), level=2)
            subprocess.check_call(command)
        built = os.path.join(build_dir, "python", "morvel", os.path.basename(self.get_ext_filename(ext.name)))
        if not os.path.isfile(built):
            raise SystemExit("morvel: CMake built no %s (is there a Python 3 with its headers?)" % built)
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(built, target)


def wheel_tag():
    """This interpreter's tag, its ABI's and its platform's: cp311-cp311-linux_x86_64."""
    interpreter = "cp" if sys.implementation.name == "cpython" else sys.implementation.name[:2]
    version = "%s%d%d" % (interpreter, sys.version_info[0], sys.version_info[1])
    return (version, version, re.sub(r"[-.]", "_", sysconfig.get_platform()))


if bdist_wheel is None:

    class PlatformWheel(Command):
        """A wheel where neither setuptools (before 70.1) nor a wheel
        package provides bdist_wheel, as with an interpreter whose setuptools
        came without wheel: an offline build then still works. It does what
        this package needs and no more: the files of build_lib and a
        .dist-info made from the .egg-info."""

        description = "create a wheel for this platform"
        user_options = [("dist-dir=", "d", "directory for the wheel")]

        def initialize_options(self):
            self.dist_dir = None

        def finalize_options(self):
            self.dist_dir = self.dist_dir or "dist"

        def get_tag(self):
            return wheel_tag()

        def write_wheelfile(self, dist_info, generator="morvel setup.py"):
            with open(os.path.join(dist_info, "WHEEL"), "w") as f:
                f.write("Wheel-Version: 1.0\nGenerator: %s\nRoot-Is-Purelib: false\nTag: %s\n"
                        % (generator, "-".join(self.get_tag())))

        def egg2dist(self, egg_info, dist_info):
            os.makedirs(dist_info, exist_ok=True)
            shutil.copy(os.path.join(egg_info, "PKG-INFO"), os.path.join(dist_info, "METADATA"))
            for name in ("top_level.txt", "entry_points.txt"):
                if os.path.isfile(os.path.join(egg_info, name)):
                    shutil.copy(os.path.join(egg_info, name), dist_info)
            if os.path.isfile(os.path.join(HERE, "LICENSE")):
                shutil.copy(os.path.join(HERE, "LICENSE"), dist_info)

        def run(self):
            self.run_command("build")
            self.run_command("egg_info")
            build_lib = self.get_finalized_command("build").build_lib
            egg_info = self.get_finalized_command("egg_info").egg_info
            name = "%s-%s" % (self.distribution.get_name(), self.distribution.get_version())
            with tempfile.TemporaryDirectory() as root:
                shutil.copytree(build_lib, root, dirs_exist_ok=True)
                dist_info = os.path.join(root, name + ".dist-info")
                self.egg2dist(egg_info, dist_info)
                self.write_wheelfile(dist_info)
                files = sorted(os.path.relpath(os.path.join(d, f), root).replace(os.sep, "/")
                               for d, _, fs in os.walk(root) for f in fs)
                record = name + ".dist-info/RECORD"
                lines = []
                for rel in files:
                    with open(os.path.join(root, rel), "rb") as f:
                        data = f.read()
                    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
                    lines.append("%s,sha256=%s,%d" % (rel, digest.decode(), len(data)))
                lines.append(record + ",,")
                with open(os.path.join(root, record), "w") as f:
                    f.write("\n".join(lines) + "\n")
                os.makedirs(self.dist_dir, exist_ok=True)
                wheel = os.path.join(self.dist_dir, "%s-%s.whl" % (name, "-".join(self.get_tag())))
                with zipfile.ZipFile(wheel, "w", zipfile.ZIP_DEFLATED) as z:
                    for rel in files + [record]:
                        z.write(os.path.join(root, rel), rel)
            self.announce("created " + wheel, level=2)


commands = {"build_ext": BuildWithCMake}
if bdist_wheel is None:
    commands["bdist_wheel"] = PlatformWheel

setup(
    version=version(),
    ext_modules=[Extension("morvel._morvel", sources=["python/module.cpp"])],
    cmdclass=commands,
)
