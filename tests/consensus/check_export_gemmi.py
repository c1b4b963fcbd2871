#!/usr/bin/env python3
"""The export read by an independent STAR parser (gemmi, Debian's python3-gemmi): the NEF data
block is named nef_..., the source's fields are kept (a residue variant, a text with an
apostrophe, every column of its peak list), NMR-STAR numbers residues by the convention
(Comp_index_ID and Seq_ID 1..n in the chain, Auth_seq_ID the source's own code), and a record
that --all gives two residues is flagged in both files.
Usage: check_export_gemmi.py CONSENSUS_EXE FIXTURES WORK"""
import os
import shutil
import subprocess
import sys

try:
    import gemmi
except ImportError:
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    print("check_export_gemmi: python3-gemmi is missing (apt-get install python3-gemmi)")
    sys.exit(1)

NOTE = "the HNCACB's peaks, picked by 'hand'"


def fail(message):
    print("check_export_gemmi: " + message)
    sys.exit(1)


def prepare(fixtures, work):
    """The fixture's prepared folder with a residue variant and a quoted note in its NEF source,
    and runs of which three give V5 the HNCO record of K6 as well."""
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(os.path.join(fixtures, "prepared"), os.path.join(work, "prepared"))
    nef = os.path.join(work, "prepared", "sources", "peaks.nef")
    text = open(nef).read()
    text = text.replace("      _nef_sequence.linking\n",
                        "      _nef_sequence.linking\n      _nef_sequence.residue_variant\n")
    lines = []
    for line in text.split("\n"):
        words = line.split()
        if len(words) == 5 and words[1] == "A" and words[4] in ("start", "middle", "end"):
            line += " -HZ3" if words[3] == "LYS" else " ."
        lines.append(line)
    text = "\n".join(lines)
    at = text.index("_nef_nmr_spectrum.sf_category")
    text = text[:at] + '_nef_nmr_spectrum.xpassign_note "%s"\n   ' % NOTE + text[at:]
    open(nef, "w").write(text)
    runs = []
    for r in range(1, 6):
        src = open(os.path.join(fixtures, "prepared_runs", "rslt_00%d.txt" % r)).read()
        if r <= 3:
            src = src.replace("   2     9.3   121.1   175.3", "   4     8.9   127.9   174.3")
        path = os.path.join(work, "rslt_00%d.txt" % r)
        open(path, "w").write(src)
        runs.append(path)
    return runs


def loop_rows(block_or_frame, prefix, tags):
    table = block_or_frame.find(prefix, tags)
    return [[gemmi.cif.as_string(row[i]) for i in range(len(tags))] for row in table]


def check_nef(path, source):
    doc = gemmi.cif.read_file(path)
    if len(doc) != 1 or not doc[0].name.startswith("nef_"):
        fail("the NEF data block is named %s" % doc[0].name)
    block = doc[0]
    seq = block.find_frame("nef_molecular_system")
    rows = loop_rows(seq, "_nef_sequence.", ["sequence_code", "residue_name", "residue_variant"])
    if ["6", "LYS", "-HZ3"] not in rows:
        fail("the residue variant of K6 is lost: %s" % rows)
    src = gemmi.cif.read_file(source)[0]
    spectra = [i.frame for i in src if i.frame is not None and
               i.frame.name.startswith("nef_nmr_spectrum")]
    if not spectra:
        fail("the source has no peak list")
    for frame in spectra:
        out = block.find_frame(frame.name)
        if out is None:
            fail("the source's frame %s is missing" % frame.name)
        for item in frame:
            if item.pair is not None and item.pair[0] != "_nef_nmr_spectrum.chemical_shift_list":
                tag, value = item.pair  # every item but the shift list, which is the export's
                if out.find_value(tag) is None or gemmi.cif.as_string(out.find_value(tag)) != \
                        gemmi.cif.as_string(value):
                    fail("%s of %s is not kept" % (tag, frame.name))
            elif item.loop is not None:
                keep = [t for t in item.loop.tags if not any(
                    t.startswith("_nef_peak." + c) for c in
                    ("chain_code", "sequence_code", "residue_name", "atom_name"))]
                names = [t.split(".", 1)[1] for t in keep]
                prefix = keep[0].split(".")[0] + "."
                if loop_rows(out, prefix, names) != loop_rows(frame, prefix, names):
                    fail("the loop %s of %s is not kept" % (prefix, frame.name))
    shifts = block.find_frame("nef_chemical_shift_list_xpassign")
    rows = loop_rows(shifts, "_nef_chemical_shift.",
                     ["sequence_code", "atom_name", "xpassign_shared_with"])
    shared = {(r[0], r[2]) for r in rows if r[2] not in (".", "")}
    both = "A 5 VAL, A 6 LYS"
    if ("5", both) not in shared or ("6", both) not in shared:
        fail("the record V5 and K6 share is not flagged in the NEF shift list: %s" % shared)
    note = block.find_frame(spectra[0].name).find_value("_nef_nmr_spectrum.xpassign_note")
    if note is None or gemmi.cif.as_string(note) != NOTE:
        fail("the note with apostrophes does not read back")


def check_nmrstar(path):
    doc = gemmi.cif.read_file(path)
    frame = doc[0].find_frame("assigned_chemical_shifts_1")
    details = gemmi.cif.as_string(frame.find_value("_Assigned_chem_shift_list.Details"))
    if "atom's" not in details or details.startswith("'"):
        fail("the Details text does not read back: %r" % details)
    rows = loop_rows(frame, "_Atom_chem_shift.",
                     ["Comp_index_ID", "Seq_ID", "Auth_seq_ID", "Auth_asym_ID", "Details"])
    for r in rows:
        if r[0] != r[1] or r[2] != r[0]:  # the fixture's codes are 1..n in chain A
            fail("residue numbering %s" % r)
    flagged = {(r[2], r[4]) for r in rows if r[4] not in (".", "")}
    both = "its record is shared by A 5 VAL, A 6 LYS"
    if ("5", both) not in flagged or ("6", both) not in flagged:
        fail("the shared record is not flagged in NMR-STAR: %s" % flagged)


def main():
    exe, fixtures, work = sys.argv[1:4]
    runs = prepare(fixtures, work)
    prepared = os.path.join(work, "prepared")
    out = os.path.join(work, "assigned")
    done = subprocess.run([exe, "--prepared", prepared, "--export", out, "--all"] + runs,
                          capture_output=True, text=True)
    if done.returncode != 0:
        fail("the export failed: " + done.stderr)
    check_nef(os.path.join(out, "assigned.nef"), os.path.join(prepared, "sources", "peaks.nef"))
    check_nmrstar(os.path.join(out, "assigned.str"))
    print("check_export_gemmi: the export reads back in gemmi %s" % gemmi.__version__)


main()
