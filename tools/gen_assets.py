#!/usr/bin/env python3
"""Builds the embedded asset table from the built page folder.

Every file becomes one Brotli stream (the `brotli` tool, 22-bit window). The table is a
minimal perfect hash over the keys ("/" + path): one 64-bit hash of the key picks a bucket,
the bucket's displacement picks the slot, and one exact compare confirms it. The streams are
linked with the assembler's .incbin; the generated C++ holds only the table.

usage: gen_assets.py PAGE_DIR OUT_DIR QUALITY [BROTLI_TOOL] [--name NAME]

NAME (default "embedded_assets") names the output files, the stream symbols and the
function that returns the record; tests build further tables under other names.
"""

import base64
import concurrent.futures
import hashlib
import os
import subprocess
import sys

M64 = (1 << 64) - 1
M32 = (1 << 32) - 1


def key_hash(seed, key):
    h = (0xCBF29CE484222325 ^ seed) & M64
    for b in key:
        h ^= b
        h = (h * 0x100000001B3) & M64
    h ^= h >> 33
    h = (h * 0xFF51AFD7ED558CCD) & M64
    h ^= h >> 33
    return h


def mix32(x):
    x ^= x >> 16
    x = (x * 0x7FEB352D) & M32
    x ^= x >> 15
    x = (x * 0x846CA68B) & M32
    x ^= x >> 16
    return x


def bucket_count(n):
    return max(1, (n + 3) // 4)


def slot_of(h, disp, n):
    return mix32((h & M32) ^ disp) % n


def build_perfect_hash(keys):
    """Returns (seed, displacements, slot of each key)."""
    n = len(keys)
    if n == 0:
        return 0, [], []
    nb = bucket_count(n)
    for seed in range(1, 10000):
        hashes = [key_hash(seed, k) for k in keys]
        buckets = [[] for _ in range(nb)]
        for i, h in enumerate(hashes):
            buckets[(h >> 32) % nb].append(i)
        order = sorted(range(nb), key=lambda b: -len(buckets[b]))
        taken = [False] * n
        disp = [0] * nb
        slots = [None] * n
        ok = True
        for b in order:
            members = buckets[b]
            if not members:
                continue
            for d in range(0, 1 << 16):
                cand = [slot_of(hashes[i], d, n) for i in members]
                if len(set(cand)) == len(cand) and not any(taken[s] for s in cand):
                    for i, s in zip(members, cand):
                        taken[s] = True
                        slots[i] = s
                    disp[b] = d
                    break
            else:
                ok = False
                break
        if ok:
            return seed, disp, slots
    raise SystemExit("gen_assets: no perfect hash found")


def cpp_string(data):
    out = []
    for b in data:
        c = chr(b)
        if c == '"' or c == "\\":
            out.append("\\" + c)
        elif 0x20 <= b < 0x7F and c != "?":
            out.append(c)
        else:
            out.append('\\%03o' % b)
    return '"' + "".join(out) + '"'


def compress(tool, quality, src, cache_dir):
    data = open(src, "rb").read()
    digest = hashlib.sha256(data + b"|q=" + str(quality).encode()).hexdigest()
    out = os.path.join(cache_dir, digest + ".br")
    if not os.path.exists(out):
        tmp = out + ".tmp%d" % os.getpid()
        with open(tmp, "wb") as f:
            subprocess.run([tool, "-q", str(quality), "-w", "22", "-c", src], stdout=f, check=True)
        os.replace(tmp, out)
    return data, out


def write_if_changed(path, text):
    old = None
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def main():
    args = sys.argv[1:]
    name = "embedded_assets"
    if "--name" in args:
        at = args.index("--name")
        name = args[at + 1]
        del args[at:at + 2]
    if len(args) < 3:
        raise SystemExit(__doc__)
    page_dir, out_dir, quality = args[0], args[1], int(args[2])
    tool = args[3] if len(args) > 3 else "brotli"
    record_fn = "embedded_asset_record" if name == "embedded_assets" else name + "_record"
    symbol = "vl_%s_stream_" % name
    cache_dir = os.path.join(out_dir, "streams")
    os.makedirs(cache_dir, exist_ok=True)

    files = []
    for root, dirs, names in os.walk(page_dir):
        dirs.sort()
        for file_name in sorted(names):
            full = os.path.join(root, file_name)
            rel = os.path.relpath(full, page_dir).replace(os.sep, "/")
            files.append(("/" + rel, full))
    files.sort()

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = list(pool.map(lambda f: compress(tool, quality, f[1], cache_dir), files))

    keys = [k.encode("utf-8") for k, _ in files]
    seed, disp, slots = build_perfect_hash(keys)
    n = len(keys)
    by_slot = [None] * n
    for i, s in enumerate(slots):
        by_slot[s] = i

    hashes = []
    for (key, _), (plain, _) in zip(files, results):
        if key.endswith(".js"):
            digest = base64.b64encode(hashlib.sha256(plain).digest()).decode()
            hashes.append("'sha256-%s'" % digest)
    hashes.sort(key=lambda t: t.encode())

    asm = ["// Generated by tools/gen_assets.py: the page's Brotli streams.",
           "#if defined(_WIN32)", '  .section .rdata,"dr"', "#else", "  .section .rodata", "#endif"]
    for i, (_, stream) in enumerate(results):
        sym = symbol + str(i)
        asm += ["  .globl %s" % sym, "#if !defined(_WIN32)", "  .type %s, @object" % sym, "#endif",
                "  .balign 16", "%s:" % sym, '  .incbin "%s"' % stream.replace("\\", "/"),
                "  .byte 0"]
    asm += ["#if !defined(_WIN32)", '  .section .note.GNU-stack,"",@progbits', "#endif", ""]
    # The .S is rewritten on every run so that a changed stream is assembled again.
    with open(os.path.join(out_dir, name + "_streams.S"), "w") as f:
        f.write("\n".join(asm))

    cpp = ["// Generated by tools/gen_assets.py from the built page. Do not edit.",
           "#include <cstdint>", "#include <span>", "#include <string_view>", "",
           '#include "embedded_assets.hpp"', "", 'extern "C" {']
    for i in range(n):
        cpp.append("extern const std::uint8_t %s%d[];" % (symbol, i))
    cpp += ["}", "", "namespace vl {", "namespace {", ""]
    if n:
        cpp.append("constexpr AssetEntry kAssetEntries[] = {")
        for s in range(n):
            i = by_slot[s]
            size = os.path.getsize(results[i][1])
            cpp.append("    {std::string_view(%s, %d), std::span<const std::uint8_t>(%s%d, %d)},"
                       % (cpp_string(keys[i]), len(keys[i]), symbol, i, size))
        cpp += ["};", "constexpr std::uint32_t kAssetDisplacements[] = {%s};" % ", ".join(str(d) for d in disp)]
    if hashes:
        cpp.append("constexpr shell::ScriptHash kScriptHashes[] = {")
        for h in hashes:
            cpp.append('    {shell::ScriptHash::Kind::Script, "%s"},' % h)
        cpp.append("};")
    cpp += ["", "}  // namespace", "",
            "EmbeddedAssetRecord %s() {" % record_fn,
            "  return EmbeddedAssetRecord{",
            "      AssetTable{%s, %dull, %s}," % ("kAssetEntries" if n else "{}", seed,
                                                 "kAssetDisplacements" if n else "{}"),
            "      ScriptHashList{%s}," % ("kScriptHashes" if hashes else ""),
            "      PageHashTable{},",
            "  };",
            "}", "", "}  // namespace vl", ""]
    write_if_changed(os.path.join(out_dir, name + "_table.cpp"), "\n".join(cpp))

    manifest = ["// Generated by tools/gen_assets.py: what the build embedded, for tests.",
                "#pragma once", "#include <cstdint>", "#include <string_view>", "",
                "namespace vl::%s_manifest {" % name,
                "struct File { std::string_view key; std::uint64_t plain_size; std::uint64_t stored_size; };",
                "inline constexpr File kFiles[] = {"]
    for (key, _), (plain, stream) in zip(files, results):
        manifest.append("    {%s, %d, %d}," % (cpp_string(key.encode()), len(plain), os.path.getsize(stream)))
    manifest += ["};", "inline constexpr std::string_view kScriptHashes[] = {"]
    manifest += ['    "%s",' % h for h in hashes] or ['    ""']
    manifest += ["};", "inline constexpr std::size_t kScriptHashCount = %d;" % len(hashes), "}", ""]
    write_if_changed(os.path.join(out_dir, name + "_manifest.hpp"), "\n".join(manifest))


if __name__ == "__main__":
    main()
