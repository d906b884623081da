"""The build step behind pyproject.toml: the library is built with CMake and
installed inside the morvel package, so the wheel holds a native library and
is tagged for its platform. It is loaded through ctypes, not as an extension
module, so any Python 3 on that platform can use it: py3-none-PLATFORM.

Needs CMake 3.21 and a C++17 compiler; Ninja is used when it is on PATH.
CMAKE_ARGS adds arguments to the configure step (for example
CMAKE_ARGS=-DMORVEL_SIMD=OFF)."""

import base64
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

from setuptools import Command, setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:  # setuptools before 70.1
    try:
        from wheel.bdist_wheel import bdist_wheel
    except ImportError:  # and no wheel package either
        bdist_wheel = None

HERE = os.path.dirname(os.path.abspath(__file__))

if sys.platform in ("win32", "cygwin"):
    LIBRARY = "tavrin-morvel.dll"
elif sys.platform == "darwin":
    LIBRARY = "tavrin-morvel.dylib"
else:
    LIBRARY = "tavrin-morvel.so"


def version():
    # The header's MORVEL_VERSION is the one source of the version.
    with open(os.path.join(HERE, "include", "morvel.h")) as header:
        return re.search(r'^#define MORVEL_VERSION "([0-9.]+)"$', header.read(), re.M).group(1)


class BuildWithLibrary(build_py):
    """build_py, then the library built by CMake and copied into the package."""

    def run(self):
        super().run()
        if getattr(self, "editable_mode", False):
            # An editable install imports the package from the source tree.
            target = os.path.join(HERE, "python", "morvel")
        else:
            target = os.path.join(self.build_lib, "morvel")
        os.makedirs(target, exist_ok=True)
        shutil.copy2(self.build_library(), os.path.join(target, LIBRARY))

    def build_library(self):
        cmake = shutil.which("cmake")
        if cmake is None:
            raise SystemExit("morvel: building the library needs CMake 3.21 or newer on PATH")
        temp = os.path.abspath(self.get_finalized_command("build").build_temp)
        build_dir = os.path.join(temp, "cmake")
        stage = os.path.join(temp, "stage")
        configure = [cmake, "-S", HERE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DBUILD_TESTING=OFF", "-DMORVEL_BUILD_TOOL=OFF", "-DCMAKE_INSTALL_LIBDIR=lib"]
        fresh = not os.path.exists(os.path.join(build_dir, "CMakeCache.txt"))
        if fresh and "CMAKE_GENERATOR" not in os.environ and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        configure += shlex.split(os.environ.get("CMAKE_ARGS", ""))
        for command in (configure,
                        [cmake, "--build", build_dir, "--config", "Release"],
                        [cmake, "--install", build_dir, "--config", "Release", "--prefix", stage]):
            self.announce(" ".join(command), level=2)
            subprocess.check_call(command)
        # Windows puts the DLL in bin/, every other system the library in lib/.
        for sub in ("bin", "lib"):
            path = os.path.join(stage, sub, LIBRARY)
            if os.path.isfile(path):
                return path
        raise SystemExit("morvel: CMake installed no %s under %s" % (LIBRARY, stage))


if bdist_wheel is not None:

    class PlatformWheel(bdist_wheel):
        """A wheel for this platform, for any Python 3: the library is loaded
        through ctypes, so there is no ABI of the interpreter to match."""

        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self):
            return ("py3", "none", super().get_tag()[2])

else:

    class PlatformWheel(Command):
        """The same wheel where neither setuptools (before 70.1) nor a wheel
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
            return ("py3", "none", re.sub(r"[-.]", "_", sysconfig.get_platform()))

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


class BinaryDistribution(Distribution):
    """A distribution with native code, so that installs go to platlib."""

    def has_ext_modules(self):
        return True


setup(
    version=version(),
    distclass=BinaryDistribution,
    cmdclass={"build_py": BuildWithLibrary, "bdist_wheel": PlatformWheel},
)
