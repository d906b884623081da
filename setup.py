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

The metadata is in pyproject.toml's [project] table, which setuptools reads
from 61 on; the wheel is made by bdist_wheel (setuptools' own from 70.1 on,
the wheel package's before)."""

import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig

import setuptools
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))

# An older setuptools ignores the [project] table and would build a package
# named UNKNOWN with the extension module alone.
if int(setuptools.__version__.split(".")[0]) < 61:
    raise SystemExit("morvel: building needs setuptools 61 or newer (it reads pyproject.toml's [project]"
                     " table); this is setuptools " + setuptools.__version__)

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
        # The module alone: neither the tool nor the SQLite extension, whose
        # sources an sdist does not hold.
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


setup(
    version=version(),
    ext_modules=[Extension("morvel._morvel", sources=["python/module.cpp"])],
    cmdclass={"build_ext": BuildWithCMake},
)
