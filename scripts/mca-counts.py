#!/usr/bin/env python3
"""Cycles per 64 bytes of each style's loops, counted by llvm-mca, for the
tiers that no CPU here runs (NEON) or that a CPU may lack (AVX-512, AVX2).

    scripts/mca-counts.py            # print the table
    scripts/mca-counts.py --write    # and write it into docs/performance.md
    scripts/mca-counts.py --check    # fail unless docs/performance.md holds it
    scripts/mca-counts.py --loops    # and say what each loop runs and costs

Each tier's unit src/<tier>.cpp is compiled to assembly as the build compiles
it, with the tier's flags from cmake/tiers.cmake, at -O3 (the core's level in
every build type but Debug: MORVEL_CORE_OPTIMIZATION) and at -O2 (that option
set to -O2, or emptied in a RelWithDebInfo build). Its whole-text forms (the second row of
the unit's `forms` table, which the exports call) and the functions they call
are cut into straight runs of instructions, each entered at its first, and
into loops: a label that a later branch of the same function jumps back to
starts one, and the last such branch ends it. With a label of our own at the
start of every run (a label moves no code), the unit is linked with a small
driver that converts 64 KiB of prose (the text of scripts/callgrind-counts.sh)
in one style, and each run's executions are counted: under qemu-user, from
the blocks it translated and ran (NEON); natively, by gdb breakpoints (x86-64,
so the AVX-512 rows need a CPU with AVX-512). Nothing is looked for by name or shape, so the loops are
found however the kernels are written.

A loop's usual path is its own instructions (each instruction is the shortest
loop's that holds it; a function is one more, run once a call, for what no
loop holds) that ran in at least half of its iterations; llvm-mca gives its
cycles per iteration, which, times the loop's iterations and scaled to 64
bytes of text, summed over the loops, is the table's figure. The loop that spends the most
is named with the bottleneck llvm-mca finds in it, where it names one.
llvm-mca takes a path's instructions as one straight block, repeated, and
knows nothing of caches or mispredicted branches.

Needs llvm-mca-16 (Debian: llvm-16), g++-aarch64-linux-gnu, qemu-user, g++
and gdb. The figures depend only on the sources, the compilers and llvm-mca,
so --check counts again and compares (not in CI: it runs the AVX-512 tier).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PERFORMANCE = os.path.join(ROOT, "docs", "performance.md")
STYLES = ["lower", "upper", "inverse", "alternating", "sentence", "capitalized", "title"]
SHOWN = ["lower", "upper", "inverse", "alternating", "capitalized", "sentence", "title"]
TEXT_BYTES = 65536
LEVELS = ["-O3", "-O2"]
# tier: compiler, llvm-mca's triple, the CPU models, how the runs of instructions are counted
TIERS = {
    "neon": ("aarch64-linux-gnu-g++", "aarch64", ["neoverse-n1", "neoverse-v1", "apple-a14"], "qemu"),
    "avx512": ("g++", "x86_64", ["znver4", "icelake-server"], "gdb"),
    "avx2": ("g++", "x86_64", ["znver3"], "gdb"),
}
MCA = shutil.which("llvm-mca-16") or "/usr/lib/llvm-16/bin/llvm-mca"
# The build's flags for a tier's unit, besides its level, the tier's own and
# the control-flow protection.
BASE_FLAGS = ["-std=c++17", "-DNDEBUG", "-fPIC", "-fvisibility=hidden", "-fno-exceptions", "-fno-rtti",
              "-fstack-protector-strong"]
DRIVER = r"""
#include <cstdio>
#include <cstdlib>
#include "tiers.h"
namespace morvel::TIER { extern const tier_forms forms; }
int main(int, char** argv) {
    static morvel::byte in[1 << 20], out[1 << 20];
    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) return 2;
    const size_t n = std::fread(in, 1, sizeof in, f);
    morvel::TIER::forms.text[std::atoi(argv[2])](in, out, n);
    return out[0] == 0;
}
"""


def say(text):
    print("-- " + text, file=sys.stderr, flush=True)


def run(command, **kw):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kw).stdout


def prose(path):
    """The 64 KiB of prose that scripts/callgrind-counts.sh converts."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import prose as text
    text.write(path)


def tier_flags(tier):
    """The unit's flags, from its row of cmake/tiers.cmake."""
    with open(os.path.join(ROOT, "cmake", "tiers.cmake")) as f:
        for line in f:
            fields = [x.strip() for x in line.strip().strip('"').split("|")]
            if len(fields) == 7 and fields[0] == tier:
                return fields[3].split()
    sys.exit(f"mca-counts: no row for {tier} in cmake/tiers.cmake")


def compile_flags(tier, level):
    hardening = ["-mbranch-protection=standard"] if tier == "neon" else ["-fcf-protection=full"]
    return BASE_FLAGS[:1] + [level] + BASE_FLAGS[1:] + hardening + tier_flags(tier) + ["-I" + os.path.join(ROOT, "src")]


def is_instruction(line):
    s = line.strip()
    return s != "" and not s.startswith((".", "#", "//", "@")) and not s.endswith(":")


ARM_BRANCH = re.compile(r"b(?:\.?(?:eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al|nv))?|cbn?z|tbn?z")


def branch_target(op, operands, arch):
    """The label a direct branch jumps to, or None."""
    if arch == "x86_64":
        ok = op.startswith("j") and not operands.startswith("*")
    else:
        ok = ARM_BRANCH.fullmatch(op) is not None
    return operands.split(",")[-1].strip() if ok else None


def ends_block(op, arch):
    """Whether control may leave at this instruction: a branch, call or return."""
    if arch == "x86_64":
        return op.startswith("j") or op in ("call", "ret", "ud2", "notrack")
    return ARM_BRANCH.fullmatch(op) is not None or op in ("bl", "blr", "br", "ret", "retaa", "retab")


class Function:
    """A function of the assembly: its straight runs of instructions (entered at their first one only,
    so that all of a run's instructions run as often), its loops and the functions it calls."""

    def __init__(self, lines, start, arch):
        self.runs = []    # (line to mark, [instruction lines])
        self.loops = []   # (head line, line of the last branch back to it)
        self.calls = set()
        labels, backs, new = {}, {}, True
        section, before = ".text", ".text"  # a jump table lies in another section, among the code
        for i in range(start + 1, len(lines)):
            s = lines[i].strip()
            if s.startswith(".size") or s == ".cfi_endproc":
                break
            if s.startswith((".section", ".text", ".previous")):
                name = s.split()[1].rstrip(",") if s.startswith(".section") else s
                section, before = (before, section) if name == ".previous" else (name, section)
                new = True
            elif not section.startswith(".text"):
                continue
            elif s.endswith(":"):
                labels[s[:-1]] = i
                self.runs.append((i, []))
                new = False
            elif is_instruction(s):
                op, _, operands = s.partition("\t") if "\t" in s else s.partition(" ")
                operands = operands.strip()
                if new:
                    self.runs.append((i, []))
                    new = False
                self.runs[-1][1].append(i)
                if branch_target(op, operands, arch) in labels:
                    backs[labels[branch_target(op, operands, arch)]] = i
                if op in ("call", "bl", "jmp", "b"):
                    self.calls.add(operands)
                new = ends_block(op, arch)
        self.loops = sorted(backs.items())


def functions(asm, tier):
    """The whole-text forms, in the order of STYLES: the second row of the forms table."""
    m = re.search(r"^(_ZN6morvel%d%s5formsE):\n((?:\s+\.(?:xword|quad)\s+\S+\n)+)" % (len(tier), tier),
                  asm, re.M)
    if not m:
        sys.exit(f"mca-counts: no forms table in the {tier} unit's assembly")
    entries = re.findall(r"\.(?:xword|quad)\s+(\S+)", m.group(2))
    return entries[len(STYLES):2 * len(STYLES)]


def reached(parsed, name):
    """The function and those of the unit that it calls or jumps to, directly or through others."""
    seen, todo = set(), [name]
    while todo:
        f = todo.pop()
        if f not in seen:
            seen.add(f)
            todo += [g for g in parsed[f].calls if g in parsed]
    return seen


# GCC writes a byte splat of a value with bit 7 set as a 64-bit immediate
# (movi v1.16b, 0xffffffffffffff9f), which the GNU assembler takes and
# llvm-mca's parser refuses: it would leave the instruction out of the count.
ARM_MOVI = re.compile(r"^(movi\s+v\d+\.(?:16b|8b),\s*)0xffffffffffffff([0-9a-f]{2})$")


def mca(body, triple, cpu):
    """Cycles per iteration, and the bottleneck llvm-mca names (or "")."""
    if triple == "aarch64":
        body = [ARM_MOVI.sub(r"\g<1>0x\2", line) for line in body]
    out = subprocess.run([MCA, "-mtriple=" + triple, "-mcpu=" + cpu, "-iterations=200", "-bottleneck-analysis"],
                         input="\n".join(body) + "\n", check=True, capture_output=True, text=True).stdout
    cycles = int(re.search(r"Total Cycles:\s+(\d+)", out).group(1)) / 200
    where = ""
    if re.search(r"Cycles with backend pressure increase", out):
        resources = re.search(r"Resource Pressure\s+\[ ([\d.]+)% \]((?:\n\s+- \S+\s+\[ [\d.]+% \])*)", out)
        data = re.search(r"Data Dependencies:\s+\[ ([\d.]+)% \]", out)
        parts = []
        if resources and float(resources.group(1)) >= 10:
            units = re.findall(r"- (\S+)", resources.group(2))
            parts.append(f"units {float(resources.group(1)):.0f}% ({' '.join(units[:3])})")
        if data and float(data.group(1)) >= 10:
            parts.append(f"deps {float(data.group(1)):.0f}%")
        where = ", ".join(parts)
    return cycles, where


def count_runs(tier, work, marks, style):
    """How many times the first instruction of each marked run ran while the driver converted the
    text in `style`: under qemu-user, from the blocks it translated and how often each ran; natively,
    from gdb's count of a breakpoint's hits."""
    exe, text = os.path.join(work, tier), os.path.join(work, "prose.txt")
    index = str(STYLES.index(style))
    hits = dict.fromkeys(marks, 0)
    if TIERS[tier][3] == "qemu":
        log = os.path.join(work, "trace.log")
        run(["qemu-aarch64", "-d", "in_asm,exec,nochain", "-D", log, exe, text, index])
        at = {}
        for line in run(["aarch64-linux-gnu-nm", exe]).splitlines():
            fields = line.split()
            if fields[-1] in hits:
                at.setdefault(int(fields[0], 16), []).append(fields[-1])
        blocks, runs, current = {}, {}, None
        with open(log) as f:
            for line in f:
                if line.startswith("IN:"):
                    current = None
                elif line.startswith("0x"):
                    address = int(line.split(":")[0], 16)
                    if current is None:
                        current = blocks[address] = []
                    current.append(address)
                else:
                    current = None
                    m = re.match(r"Trace \d+: \S+ \[[0-9a-f]+/([0-9a-f]+)/", line)
                    if m:
                        start = int(m.group(1), 16)
                        runs[start] = runs.get(start, 0) + 1
        for start, count in runs.items():
            for address in blocks.get(start, ()):
                for name in at.get(address, ()):
                    hits[name] += count
        return hits
    # In-place stepping: gdb 13 steps a copy of a VEX instruction that addresses
    # memory relative to rip from the wrong place.
    command = ["gdb", "-nx", "-batch", "-ex", "set pagination off", "-ex", "set displaced-stepping off"]
    for k, name in enumerate(marks, 1):
        command += ["-ex", f"break *{name}", "-ex", f"ignore {k} 1000000000"]
    command += ["-ex", "run", "-ex", "info breakpoints", "--args", exe, text, index]
    out = run(command)
    if "exited" not in out:
        sys.exit(f"mca-counts: the {tier} driver did not finish under gdb (a CPU without the tier?):\n{out[-2000:]}")
    for k, m in re.findall(r"^(\d+)\s+breakpoint.*\n(?:\s+.*\n)*?\s+breakpoint already hit (\d+) time", out, re.M):
        hits[marks[int(k) - 1]] = int(m)
    return hits


def count_tier(tier, level, work, verbose=False):
    """{style: {cpu: (cycles per 64 B, bottleneck of the loop that spends most)}, "share": {style: share}}"""
    compiler, triple, cpus, _ = TIERS[tier]
    arch = "x86_64" if triple == "x86_64" else "aarch64"
    asm_path = os.path.join(work, tier + ".s")
    run([compiler] + compile_flags(tier, level) + ["-S", "-o", asm_path, os.path.join(ROOT, "src", tier + ".cpp")])
    with open(asm_path) as f:
        asm = f.read()
    lines = asm.split("\n")
    starts = {m.group(1): lines.index(m.group(1) + ":")
              for m in re.finditer(r"^\s+\.type\s+([^,\s]+),\s*[%@]function", asm, re.M)}
    parsed = {name: Function(lines, start, arch) for name, start in starts.items()}
    # A label of our own at the start of every run, which neither moves nor changes the code.
    marked, mark_of = list(lines), {}
    for f in parsed.values():
        for begin, _ in f.runs:
            mark_of[begin] = f"mca_run{len(mark_of)}"
            marked[begin] = f"{mark_of[begin]}:\n{lines[begin]}"
    with open(asm_path, "w") as f:
        f.write("\n".join(marked))
    with open(os.path.join(work, "driver.cpp"), "w") as f:
        f.write(DRIVER.replace("TIER", tier))
    run([compiler, "-std=c++17", "-O2", "-static", "-I" + os.path.join(ROOT, "src"), "-o", os.path.join(work, tier),
         os.path.join(work, "driver.cpp"), asm_path])
    result = {"share": {}}
    for style, name in zip(STYLES, functions(asm, tier)):
        fs = [parsed[f] for f in sorted(reached(parsed, name))]
        marks = [mark_of[begin] for f in fs for begin, body in f.runs if body]
        hits = count_runs(tier, work, marks, style)
        times = {}  # instruction line: how often it ran
        for f in fs:
            for begin, body in f.runs:
                for i in body:
                    times[i] = hits.get(mark_of[begin], 0)
        # Each loop's usual path: its own instructions (each instruction is the shortest loop's that
        # holds it, so none is counted twice, even where a cold block placed after a loop jumps back
        # into it) that ran in at least half of its iterations. The whole function counts as one
        # more, run once a call, for what no loop holds: a function that a loop calls on each
        # iteration is counted at its calls.
        paths, counted = [], 0
        for f in fs:
            regions = f.loops + [(f.runs[0][0], f.runs[-1][1][-1] if f.runs[-1][1] else f.runs[-1][0])]
            owner = {}
            for head, end in sorted(regions, key=lambda loop: loop[0] - loop[1]):
                owner.update((i, (head, end)) for i in range(head, end + 1) if i in times)
            for head, end in regions:
                iterations = hits.get(mark_of[head], 0)
                path = [i for i in range(head, end + 1) if owner.get(i) == (head, end) and 2 * times[i] >= iterations]
                if iterations and path:
                    paths.append((iterations, [lines[i].strip() for i in path]))
                    counted += sum(times[i] for i in path)
        result["share"][style] = counted / max(1, sum(times.values()))
        result[style] = {}
        for cpu in cpus:
            total, worst = 0.0, (0.0, "")
            for iterations, path in paths:
                cycles, where = mca(path, triple, cpu)
                spent = cycles * iterations * 64 / TEXT_BYTES
                if verbose:
                    say(f"{tier} {level} {style} {cpu}: {iterations} iterations of {len(path)} instructions, "
                        f"{cycles:.2f} cycles, {spent:.2f} per 64 B {where}")
                total += spent
                if spent > worst[0]:
                    worst = (spent, where)
            result[style][cpu] = (total, worst[1])
    return result


def cpu_name():
    """The machine's CPU as the other tables of docs/performance.md name it."""
    with open("/proc/cpuinfo") as f:
        info = f.read()
    vendor = re.search(r"model name\s+: (\S+ \S+)", info).group(1)
    family, model = (re.search(r"^%s\s+: (\d+)" % k, info, re.M).group(1) for k in ("cpu family", "model"))
    return f"an {vendor} (family {family}, model {model})"


def commit():
    return run(["git", "rev-parse", "--short", "HEAD"], cwd=ROOT).strip()


def short(where):
    """A bottleneck as llvm-mca names it, with the model's prefix taken off its units' names."""
    return re.sub(r"\b(?:A57Unit|N2Unit|CyUnit|Zn4|Zn3)", "", where).replace("ICXPort", "p") or "-"


def table(counts):
    columns = [(tier, cpu) for tier in TIERS for cpu in TIERS[tier][2]]
    head = "| style | " + " | ".join(f"{tier_name(t)} `{c}`" for t, c in columns) + " |"
    rule = "|---|" + "---:|" * len(columns)
    lines = []
    for level in LEVELS:
        lines += [f"Cycles per 64 bytes of prose, at {level}:", "", head, rule]
        for style in SHOWN:
            lines.append(f"| {style} | " + " | ".join(f"{counts[level][t][style][c][0]:.1f}" for t, c in columns) + " |")
        n1 = {s: counts[level]["neon"][s]["neoverse-n1"][0] for s in ("lower", "sentence", "title")}
        shares = ", ".join(f"{int(1000 * min(counts[level][t]['share'].values())) / 10}% ({tier_name(t)})" for t in TIERS)
        lines += ["", f"The paths counted hold at least {shares} of the instructions that each style's form ran."]
        lines += ["", f"NEON on `neoverse-n1` at {level}: title {n1['title'] / n1['lower']:.1f}x lower's cycles "
                  f"(goal: at most 3x), sentence {n1['sentence'] / n1['lower']:.1f}x (goal: at most 2x).", ""]
    lines += ["What binds the loop that spends most, at -O3, where llvm-mca names it: the share of cycles in which "
              "the units named (at most three) or the dependencies held back dispatch.", "", head,
              rule.replace("---:", "---")]
    for style in SHOWN:
        lines.append(f"| {style} | " + " | ".join(short(counts["-O3"][t][style][c][1]) for t, c in columns) + " |")
    return lines


def tier_name(tier):
    return {"neon": "NEON", "avx512": "AVX-512", "avx2": "AVX2"}[tier]


def block(verbose):
    compilers = "; ".join(run([c, "--version"]).splitlines()[0] for c in sorted({t[0] for t in TIERS.values()}))
    mca_version = re.search(r"LLVM version (\S+)", run([MCA, "--version"])).group(1)
    counts = {}
    with tempfile.TemporaryDirectory() as work:
        prose(os.path.join(work, "prose.txt"))
        for level in LEVELS:
            counts[level] = {}
            for tier in TIERS:
                say(f"{tier} at {level}")
                counts[level][tier] = count_tier(tier, level, work, verbose)
    head = [f"Counted at commit `{commit()}` by `scripts/mca-counts.py`: llvm-mca {mca_version}; {compilers}; "
            f"`{' '.join(BASE_FLAGS[:1] + ['-O3|-O2'] + BASE_FLAGS[1:])}`, `-mbranch-protection=standard` "
            "(AArch64) or `-fcf-protection=full` (x86-64) and each tier's flags of `cmake/tiers.cmake`; "
            f"{TEXT_BYTES // 1024} KiB of prose, the runs of instructions counted under qemu-user for NEON and "
            f"on {cpu_name()} for x86-64.", ""]
    return head + table(counts)


def generated(text):
    m = re.search(r"(<!-- generated: mca -->\n)(.*?)(<!-- end generated -->)", text, re.S)
    if not m:
        sys.exit("mca-counts: docs/performance.md has no block <!-- generated: mca -->")
    return m


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--write", action="store_true", help="write the table into docs/performance.md")
    p.add_argument("--check", action="store_true", help="fail unless docs/performance.md holds the table")
    p.add_argument("--loops", action="store_true", help="say what each loop counted runs and costs")
    args = p.parse_args()
    lines = block(args.loops)
    if not (args.check or args.write):
        print("\n".join(lines))
        return
    with open(PERFORMANCE) as f:
        text = f.read()
    m = generated(text)
    if args.check:
        have = [x for x in m.group(2).split("\n")[1:]]
        want = lines[1:] + [""]
        if have != want:
            print("\n".join(want))
            sys.exit("mca-counts: docs/performance.md's llvm-mca counts are not HEAD's")
        print("mca-counts: docs/performance.md's llvm-mca counts are HEAD's")
    elif args.write:
        with open(PERFORMANCE, "w") as f:
            f.write(text[:m.start(2)] + "\n".join(lines) + "\n" + text[m.end(2):])
        say("wrote docs/performance.md")


if __name__ == "__main__":
    main()
