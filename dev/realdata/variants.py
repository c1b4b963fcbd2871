#!/usr/bin/env python3
"""Peak lists written the way real projects write them, from one simulated set of lists, with the
truth per peak, for checking that xpassign-prepare reads them all and builds the same spin systems.

Usage: variants.py SHIFTS.str OUTDIR [--seed N] [--only NAME,...] [simulate.py knobs ...]

OUTDIR/NAME/ gets the input files, `args` (the xpassign-prepare arguments after --out, one a line,
paths relative to the folder) and key.tsv (the truth per peak as dev/simulate/simulate.py writes
it; `index` is the row the reader gives the peak: its first row in a NEF loop, its line among the
peak lines of a Sparky list). The variants:

  plain          the simulator's own NEF (the reference)
  ccpn           NEF as an analysis project exports it: every spectrum of the project (a 15N NOESY,
                 a 13C HSQC, two peak lists of the HNCA spectrum, the second empty), other frames
                 and loops (shift list, restraints, program frames), uncertainties, line widths,
                 merit and comment columns, chain codes and '@' sequence codes, partial and
                 ambiguous assignments (a peak on two rows), '.' and '?' values, axis codes 1H/15N/13C,
                 the HN(CO)CA's experiment not set (its frame's name tells), a zinc and water as
                 chains of their own
  cnh            NEF with every 3D spectrum's dimensions in the order C, N, H
  star           NMR-STAR 3.1 as deposited (Peak, Peak_general_char, Peak_char, Assigned_peak_chem_shift)
  rowformat      NMR-STAR 3.2 with the Peak_row_format loop only
  sparky         Sparky lists named as labs name them (hnca.list, HNCACB_peaks.txt, ...) and given
                 with the experiment as labs spell it (--peaks HNCA/CB=...), extra columns (Volume
                 with its method, S/N, line widths, Note), some labels assigned
  sparky-bare    Sparky lists without an Assignment column, Windows line ends, a byte-order mark,
                 tabs, blank lines, given by file name alone (--peaks hnca.list)
  nohsqc         the NEF without its HSQC
  copied         the 3D peaks carry their HSQC peak's H and N exactly (as picked at HSQC positions)
  offset         every 3D list referenced apart (H up to 0.04, N up to 0.4, C up to 0.4 ppm)
  folded         the HNCACB's carbon dimension folded into a 30 ppm window (CcpNmr-style NEF,
                 spectral width given, positions as the spectrum shows them)
"""
import argparse
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "simulate"))
import simulate  # noqa: E402

# How a lab names each spectrum: NEF experiment_type and classification, Sparky file name.
NAMES = {"hsqc": ("15N HSQC/HMQC", "H[N]", "HSQC_15N.list"),
         "hnca": ("HNCA", "H[N[CA]]", "hnca.list"),
         "hncoca": ("HN(CO)CA", "H[N[co[CA]]]", "HNcoCA.peaks"),
         "hncacb": ("HNCA/CB", "H[N[{CA|ca[Cali]}]]", "HNCACB_peaks.txt"),
         "cbcaconh": ("CBCA(CO)NH", "h{CA|Cca}coNH", "cbca(co)nh.list"),
         "hnco": ("HNCO", "H[N[CO]]", "hnco.list"),
         "hncaco": ("HN(CA)CO", "H[N[ca[CO]]]", "hncaco.list")}
AXES = {"H": ("1H", 600.13), "N": ("15N", 60.81), "C": ("13C", 150.90)}


def dims_of(exp, order):
    return ["H", "N"] if exp == "hsqc" else list(order)


def value(p, axis):
    return {"H": p[0], "N": p[1], "C": p[2]}[axis]


def write_key(folder, lists, rows):
    """rows[exp][k]: the row the reader gives peak k (0-based) of the list."""
    key = ["experiment\tpeak_id\tindex\tkind\tH_res\tC_res\tC_atom"]
    for exp, peaks in lists.items():
        for k, p in enumerate(peaks):
            for kind, r, cres, catom in p[4]:
                key.append("%s\t%d\t%d\t%s\t%s\t%s\t%s" % (exp, k + 1, rows[exp][k], kind,
                                                           r if kind != "noise" else ".", cres,
                                                           catom))
    open(os.path.join(folder, "key.tsv"), "w").write("\n".join(key) + "\n")


def write_args(folder, args):
    open(os.path.join(folder, "args"), "w").write("\n".join(args) + "\n")


def plain_rows(lists):
    return {e: list(range(1, len(p) + 1)) for e, p in lists.items()}


# ---- NEF ----------------------------------------------------------------------------------

def nef_sequence(seq, chain="A", ligand=False):
    out = ["   save_nef_molecular_system", "      _nef_molecular_system.sf_category "
           "nef_molecular_system", "      _nef_molecular_system.sf_framecode nef_molecular_system",
           "", "      loop_"]
    out += ["         _nef_sequence." + t for t in ("index", "chain_code", "sequence_code",
                                                     "residue_name", "linking", "residue_variant",
                                                     "cis_peptide")]
    out.append("")
    for i, code in enumerate(seq, 1):
        link = "start" if i == 1 else "end" if i == len(seq) else "middle"
        out.append("         %d %s %d %s %s . ." % (i, chain, i, simulate.THREE[code], link))
    if ligand:  # an ion and water of the structure, chains of their own
        out.append("         %d B 1 ZN single . ." % (len(seq) + 1))
        out.append("         %d C 1 HOH single . ." % (len(seq) + 2))
    out += ["      stop_", "", "      loop_", "         _nef_covalent_links.chain_code_1",
            "         _nef_covalent_links.sequence_code_1", "         _nef_covalent_links.residue_name_1",
            "         _nef_covalent_links.atom_name_1", "         _nef_covalent_links.chain_code_2",
            "         _nef_covalent_links.sequence_code_2", "         _nef_covalent_links.residue_name_2",
            "         _nef_covalent_links.atom_name_2", "", "      stop_", "   save_", ""]
    return out


CCPN_HEAD = """data_ccpn_project_2024

   save_nef_nmr_meta_data
      _nef_nmr_meta_data.sf_category      nef_nmr_meta_data
      _nef_nmr_meta_data.sf_framecode     nef_nmr_meta_data
      _nef_nmr_meta_data.format_name      nmr_exchange_format
      _nef_nmr_meta_data.format_version   1.1
      _nef_nmr_meta_data.program_name     AnalysisAssign
      _nef_nmr_meta_data.program_version  3.1.0
      _nef_nmr_meta_data.creation_date    2024-03-05T11:42:17.123456
      _nef_nmr_meta_data.uuid             AnalysisAssign-2024-03-05T11:42:17.123456-1234
      _nef_nmr_meta_data.coordinate_file_name  .
      _nef_nmr_meta_data.ccpn_dataset_comment  ?

      loop_
         _nef_related_entries.database_name
         _nef_related_entries.database_accession_code

         BMRB  17769
      stop_

      loop_
         _nef_program_script.program_name
         _nef_program_script.script_name
         _nef_program_script.script

         AnalysisAssign  exportNef
;
# a script, with 'quotes' and "double quotes"; and a loop_ word
save_ stop_
;
      stop_
   save_
"""

CCPN_TAIL = """
   save_nef_chemical_shift_list_default
      _nef_chemical_shift_list.sf_category  nef_chemical_shift_list
      _nef_chemical_shift_list.sf_framecode nef_chemical_shift_list_default
      _nef_chemical_shift_list.ccpn_serial  1
      _nef_chemical_shift_list.ccpn_comment  'shifts of the "default" list'

      loop_
         _nef_chemical_shift.chain_code
         _nef_chemical_shift.sequence_code
         _nef_chemical_shift.residue_name
         _nef_chemical_shift.atom_name
         _nef_chemical_shift.value
         _nef_chemical_shift.value_uncertainty
         _nef_chemical_shift.element
         _nef_chemical_shift.isotope_number
         _nef_chemical_shift.ccpn_figure_of_merit

         @-  @12  .  H  8.123  0.0  H  1  1.0
         @-  @12  .  N  120.45  0.0  N  15  1.0
      stop_
   save_

   save_nef_distance_restraint_list_noe
      _nef_distance_restraint_list.sf_category  nef_distance_restraint_list
      _nef_distance_restraint_list.sf_framecode nef_distance_restraint_list_noe
      _nef_distance_restraint_list.potential_type  square-well-parabolic

      loop_
         _nef_distance_restraint.index
         _nef_distance_restraint.restraint_id
         _nef_distance_restraint.chain_code_1
         _nef_distance_restraint.sequence_code_1
         _nef_distance_restraint.residue_name_1
         _nef_distance_restraint.atom_name_1
         _nef_distance_restraint.chain_code_2
         _nef_distance_restraint.sequence_code_2
         _nef_distance_restraint.residue_name_2
         _nef_distance_restraint.atom_name_2
         _nef_distance_restraint.target_value
         _nef_distance_restraint.upper_limit

         1 1 A 3 ILE H A 15 LEU HA 3.5 5.0
      stop_
   save_

   save_ccpn_assignment
      _ccpn_assignment.sf_category  ccpn_assignment
      _ccpn_assignment.sf_framecode ccpn_assignment

      loop_
         _nmr_chain.short_name
         _nmr_chain.serial
         _nmr_chain.label
         _nmr_chain.is_connected
         _nmr_chain.comment

         @-  1  .  false  .
      stop_
   save_

   save_ccpn_notes
      _ccpn_notes.sf_category  ccpn_notes
      _ccpn_notes.sf_framecode ccpn_notes

      loop_
         _ccpn_note.serial
         _ccpn_note.name
         _ccpn_note.text

         1  todo
;
re-pick the HNCACB at lower contour; data_ in the text
;
      stop_
   save_
"""


def nef_dimensions(dims, exp, fold=None):
    out = ["      loop_"]
    out += ["         _nef_spectrum_dimension." + t for t in
            ("dimension_id", "axis_unit", "axis_code", "spectrometer_frequency", "spectral_width",
             "value_first_point", "folding", "absolute_peak_positions", "is_acquisition")]
    out.append("")
    for k, axis in enumerate(dims, 1):
        code, freq = AXES[axis]
        width, first = {"H": (4.25, 10.1), "N": (33.5, 134.0)}.get(axis, (60.0, 74.5))
        folding, absolute = "circular", "true"
        if axis == "C" and exp in ("hnco", "hncaco"):
            width, first = 14.0, 182.0
        if axis == "C" and fold:
            width, first = fold
            absolute = "false"
        out.append("         %d ppm %s %.4f %.4f %.4f %s %s %s" %
                   (k, code, freq, width, first, folding, absolute,
                    "true" if axis == "H" else "false"))
    out += ["      stop_", "", "      loop_"]
    out += ["         _nef_spectrum_dimension_transfer." + t for t in
            ("dimension_1", "dimension_2", "transfer_type", "is_indirect")]
    h, n = dims.index("H") + 1, dims.index("N") + 1
    out += ["", "         %d %d onebond false" % (h, n), "      stop_", ""]
    return out


def nef_frame(exp, peaks, dims, ccpn, name=None, fold=None, serial=1):
    typ, code, _ = NAMES.get(exp, (exp, exp, ""))
    frame = name or "nef_nmr_spectrum_%s" % (("%s`%d`" % (exp.upper(), serial)) if ccpn else exp)
    out = ["   save_%s" % frame,
           "      _nef_nmr_spectrum.sf_category      nef_nmr_spectrum",
           "      _nef_nmr_spectrum.sf_framecode     %s" % frame,
           "      _nef_nmr_spectrum.num_dimensions   %d" % len(dims),
           "      _nef_nmr_spectrum.chemical_shift_list  nef_chemical_shift_list_default",
           "      _nef_nmr_spectrum.experiment_classification  %s" % code,
           "      _nef_nmr_spectrum.experiment_type  '%s'" % typ]
    if ccpn and exp == "hncoca":  # a spectrum whose experiment type nobody set
        out[-2:] = ["      _nef_nmr_spectrum.experiment_classification  ?",
                    "      _nef_nmr_spectrum.experiment_type  ?"]
    if ccpn:
        out += ["      _nef_nmr_spectrum.ccpn_spectrum_file_path  "
                "'/data/project 1/%s.ucsf'" % exp,
                "      _nef_nmr_spectrum.ccpn_peaklist_serial  %d" % serial,
                "      _nef_nmr_spectrum.ccpn_peaklist_comment  ?",
                "      _nef_nmr_spectrum.ccpn_spectrum_comment  \"picked by hand, don't trust\"",
                "      _nef_nmr_spectrum.ccpn_positive_contour_colour  '#E40000'"]
    out.append("")
    out += nef_dimensions(dims, exp, fold)
    cols = ["index", "peak_id", "volume", "volume_uncertainty", "height", "height_uncertainty"]
    for k in range(1, len(dims) + 1):
        cols += ["position_%d" % k, "position_uncertainty_%d" % k]
    for k in range(1, len(dims) + 1):
        cols += ["chain_code_%d" % k, "sequence_code_%d" % k, "residue_name_%d" % k,
                 "atom_name_%d" % k]
    if ccpn:
        cols += ["ccpn_figure_of_merit", "ccpn_linewidth_1", "ccpn_annotation", "ccpn_comment"]
    out += ["      loop_"] + ["         _nef_peak." + c for c in cols] + [""]
    rows, row = [], 0
    rnd = random.Random(len(peaks) * 7 + len(exp))
    for k, p in enumerate(peaks, 1):
        row += 1
        rows.append(row)
        height = "%.1f" % p[3]
        volume = "%.2f" % (p[3] * 3.1) if rnd.random() < 0.7 else "?"
        if ccpn and rnd.random() < 0.05:
            height = "."  # an unfitted peak: volume only
        pos = []
        for axis in dims:
            v = value(p, axis)
            if fold and axis == "C":
                width, first = fold
                while v > first:
                    v -= width
                while v < first - width:
                    v += width
            pos += ["%.6f" % v, "0.0" if ccpn else "."]
        assigned = []
        truth = p[4][0]
        partial = ccpn and truth[0] == "bb" and rnd.random() < 0.3
        for axis in dims:
            if partial and axis in "HN":  # the amide of an NmrResidue, its carbon not assigned
                assigned += ["@-", "@%d" % (truth[1] + 200), ".", axis]
            else:
                assigned += [".", ".", ".", "."]
        extra = []
        if ccpn:
            comment = rnd.choice(["?", ".", "'weak, check'", "\"maybe noise\"", "ok"])
            extra = ["1.0", "%.2f" % rnd.uniform(15, 30), "?", comment]
        line = [str(k), str(k), volume, "0.0", height, "0.0"] + pos + assigned + extra
        out.append("         " + "  ".join(line))
        if partial and rnd.random() < 0.3:  # a second, ambiguous assignment of the same peak
            row += 1
            alt = []
            for axis in dims:
                alt += (["@-", "@%d" % (truth[1] + 300), ".", axis] if axis in "HN"
                        else [".", ".", ".", "."])
            out.append("         " + "  ".join([str(k + 100000), str(k), volume, "0.0", height,
                                                "0.0"] + pos + alt + extra))
    out += ["      stop_", "   save_", ""]
    return out, rows


def write_nef(folder, seq, lists, order="HNC", ccpn=False, fold=None, name="peaks.nef"):
    text = CCPN_HEAD.split("\n") if ccpn else ["data_nef_sim", ""]
    text += nef_sequence(seq, ligand=ccpn)
    rows = {}
    for exp, peaks in lists.items():
        frame, rows[exp] = nef_frame(exp, peaks, dims_of(exp, order), ccpn,
                                     fold=fold if exp == "hncacb" else None)
        text += frame
        if ccpn and exp == "hnca":  # a second peak list of the same spectrum, still empty
            empty, _ = nef_frame(exp, [], dims_of(exp, order), ccpn, serial=2)
            text += empty
    if ccpn:
        noesy = [[p[0], p[1], p[0] + 0.5, p[3], p[4]] for p in lists.get("hsqc", [])[:20]]
        frame = ["   save_nef_nmr_spectrum_NOESY15N`1`",
                 "      _nef_nmr_spectrum.sf_category nef_nmr_spectrum",
                 "      _nef_nmr_spectrum.sf_framecode nef_nmr_spectrum_NOESY15N`1`",
                 "      _nef_nmr_spectrum.num_dimensions 3",
                 "      _nef_nmr_spectrum.chemical_shift_list nef_chemical_shift_list_default",
                 "      _nef_nmr_spectrum.experiment_classification H[N]_H.through-space",
                 "      _nef_nmr_spectrum.experiment_type '15N-NOESY-HSQC'", ""]
        frame += nef_dimensions(["H", "N", "H"], "noesy")
        frame += ["      loop_", "         _nef_peak.index",
                  "         _nef_peak.peak_id", "         _nef_peak.height",
                  "         _nef_peak.position_1", "         _nef_peak.position_2",
                  "         _nef_peak.position_3", ""]
        for k, p in enumerate(noesy, 1):
            frame.append("         %d %d %.1f %.3f %.3f %.3f" % (k, k, p[3], p[0], p[1], p[2]))
        frame += ["      stop_", "   save_", ""]
        chsqc = ["   save_nef_nmr_spectrum_hsqc_13C`1`",
                 "      _nef_nmr_spectrum.sf_category nef_nmr_spectrum",
                 "      _nef_nmr_spectrum.sf_framecode nef_nmr_spectrum_hsqc_13C`1`",
                 "      _nef_nmr_spectrum.num_dimensions 2",
                 "      _nef_nmr_spectrum.experiment_classification H[C]",
                 "      _nef_nmr_spectrum.experiment_type '13C HSQC'", "", "      loop_",
                 "         _nef_spectrum_dimension.dimension_id",
                 "         _nef_spectrum_dimension.axis_code", "", "         1 1H", "         2 13C",
                 "      stop_", "", "      loop_", "         _nef_peak.index",
                 "         _nef_peak.peak_id", "         _nef_peak.position_1",
                 "         _nef_peak.position_2", "", "         1 1 4.2 55.1", "      stop_",
                 "   save_", ""]
        text += frame + chsqc
        text += CCPN_TAIL.split("\n")
    open(os.path.join(folder, name), "w").write("\n".join(text) + "\n")
    return rows


# ---- NMR-STAR -----------------------------------------------------------------------------

STAR_HEAD = """data_99999

save_entry_information
   _Entry.Sf_category                 entry_information
   _Entry.Sf_framecode                entry_information
   _Entry.ID                          99999
   _Entry.Title
;
Backbone assignment of a small protein, with a title that spans
two lines and holds 'quotes'
;
   _Entry.NMR_STAR_version            3.2.1.15
save_

save_entity_1
   _Entity.Sf_category                entity
   _Entity.Sf_framecode               entity_1
   _Entity.Entry_ID                   99999
   _Entity.ID                         1
   _Entity.Name                       'the protein'
   _Entity.Type                       polymer
   _Entity.Polymer_type               polypeptide(L)
   _Entity.Polymer_seq_one_letter_code
;
%s
;

   loop_
      _Entity_poly_seq.Hetero
      _Entity_poly_seq.Mon_ID
      _Entity_poly_seq.Num
      _Entity_poly_seq.Comp_index_ID
      _Entity_poly_seq.Entry_ID
      _Entity_poly_seq.Entity_ID

%s
   stop_
save_

save_sample_1
   _Sample.Sf_category                sample
   _Sample.Sf_framecode               sample_1
   _Sample.ID                         1
   _Sample.Type                       solution

   loop_
      _Sample_component.ID
      _Sample_component.Mol_common_name
      _Sample_component.Concentration_val
      _Sample_component.Concentration_val_units

      1 'the protein, 15N/13C' 0.8 mM
      2 D2O 10 %%
   stop_
save_
"""


def star_header(seq):
    wrapped = "\n".join(seq[i:i + 60] for i in range(0, len(seq), 60))
    rows = "\n".join("      . %s %d %d 99999 1" % (simulate.THREE[c], i, i)
                     for i, c in enumerate(seq, 1))
    return STAR_HEAD % (wrapped, rows)


def star_frame_head(exp, k, dims):
    typ, _, _ = NAMES[exp]
    out = ["save_spectral_peak_list_%d" % k,
           "   _Spectral_peak_list.Sf_category                 spectral_peak_list",
           "   _Spectral_peak_list.Sf_framecode                spectral_peak_list_%d" % k,
           "   _Spectral_peak_list.Entry_ID                    99999",
           "   _Spectral_peak_list.ID                          %d" % k,
           "   _Spectral_peak_list.Sample_ID                   1",
           "   _Spectral_peak_list.Sample_label                $sample_1",
           "   _Spectral_peak_list.Experiment_ID               %d" % k,
           "   _Spectral_peak_list.Experiment_name             '%s'" % typ,
           "   _Spectral_peak_list.Experiment_class            .",
           "   _Spectral_peak_list.Number_of_spectral_dimensions  %d" % len(dims),
           "   _Spectral_peak_list.Chemical_shift_reference_ID  1",
           "   _Spectral_peak_list.Details                     ?",
           "", "   loop_"]
    out += ["      _Spectral_dim." + t for t in
            ("ID", "Atom_type", "Atom_isotope_number", "Spectral_region", "Magnetization_linkage_ID",
             "Sweep_width", "Sweep_width_units", "Encoding_code", "Spectral_peak_list_ID",
             "Entry_ID")]
    out.append("")
    for d, axis in enumerate(dims, 1):
        iso = {"H": 1, "N": 15, "C": 13}[axis]
        region = {"H": "HN", "N": "N", "C": "C-aliphatic"}[axis]
        out.append("      %d %s %d %s %s %.2f ppm . %d 99999" %
                   (d, axis, iso, region, "1" if axis in "HN" else ".",
                    {"H": 4.0, "N": 33.0, "C": 60.0}[axis], k))
    out += ["   stop_", ""]
    return out


def write_star(folder, seq, lists, order="HNC"):
    text = [star_header(seq)]
    for k, (exp, peaks) in enumerate(lists.items(), 1):
        dims = dims_of(exp, order)
        out = star_frame_head(exp, k, dims)
        out += ["   loop_", "      _Peak.ID", "      _Peak.Figure_of_merit", "      _Peak.Details",
                "      _Peak.Spectral_peak_list_ID", "      _Peak.Entry_ID", ""]
        out += ["      %d . . %d 99999" % (i, k) for i in range(1, len(peaks) + 1)]
        out += ["   stop_", "", "   loop_"]
        out += ["      _Peak_general_char." + t for t in ("Peak_ID", "Intensity_val",
                                                         "Intensity_val_err", "Measurement_method",
                                                         "Spectral_peak_list_ID", "Entry_ID")]
        out.append("")
        for i, p in enumerate(peaks, 1):
            out.append("      %d %.4e . height %d 99999" % (i, p[3], k))
            out.append("      %d %.4e . volume %d 99999" % (i, p[3] * 2.7, k))
        out += ["   stop_", "", "   loop_"]
        out += ["      _Peak_char." + t for t in ("Peak_ID", "Spectral_dim_ID", "Chem_shift_val",
                                                 "Chem_shift_val_err", "Line_width_val",
                                                 "Phase_val", "Spectral_peak_list_ID", "Entry_ID")]
        out.append("")
        for i, p in enumerate(peaks, 1):
            for d, axis in enumerate(dims, 1):
                out.append("      %d %d %.3f . %.1f . %d 99999" % (i, d, value(p, axis), 20.0, k))
        out += ["   stop_", "", "   loop_"]
        out += ["      _Assigned_peak_chem_shift." + t for t in
                ("Peak_ID", "Spectral_dim_ID", "Set_ID", "Magnetization_linkage_ID", "Val",
                 "Contribution_fractional_val", "Assembly_atom_ID", "Entity_assembly_ID",
                 "Entity_ID", "Comp_index_ID", "Comp_ID", "Atom_ID", "Auth_atom_ID",
                 "Spectral_peak_list_ID", "Entry_ID")]
        out.append("")
        for i, p in enumerate(peaks, 1):
            if i % 4 == 0:  # a few dimensions unassigned: rows with '.'
                out.append("      %d 1 . . . . . . . . . . . %d 99999" % (i, k))
        out += ["   stop_", "save_", ""]
        text += out
    open(os.path.join(folder, "peaks.str"), "w").write("\n".join(text) + "\n")
    return plain_rows(lists)


def write_rowformat(folder, seq, lists, order="HNC"):
    text = [star_header(seq)]
    for k, (exp, peaks) in enumerate(lists.items(), 1):
        dims = dims_of(exp, order)
        out = star_frame_head(exp, k, dims)
        cols = ["ID", "Index_ID", "Volume", "Volume_uncertainty", "Height", "Height_uncertainty"]
        for d in range(1, len(dims) + 1):
            cols += ["Position_%d" % d, "Position_uncertainty_%d" % d, "Line_width_%d" % d,
                     "Line_width_uncertainty_%d" % d]
        for d in range(1, len(dims) + 1):
            cols += ["Entity_assembly_ID_%d" % d, "Entity_ID_%d" % d, "Comp_index_ID_%d" % d,
                     "Comp_ID_%d" % d, "Atom_ID_%d" % d, "Ambiguity_code_%d" % d]
        cols += ["Details", "Entry_ID", "Spectral_peak_list_ID"]
        out += ["   loop_"] + ["      _Peak_row_format." + c for c in cols] + [""]
        for i, p in enumerate(peaks, 1):
            row = [str(i), str(i), "%.4e" % (p[3] * 2.7), ".", "%.4e" % p[3], "."]
            for axis in dims:
                row += ["%.3f" % value(p, axis), ".", "20.0", "."]
            row += [".", ".", ".", ".", ".", "."] * len(dims)
            row += [".", "99999", str(k)]
            out.append("      " + " ".join(row))
        out += ["   stop_", "save_", ""]
        text += out
    open(os.path.join(folder, "peaks.str"), "w").write("\n".join(text) + "\n")
    return plain_rows(lists)


# ---- Sparky -------------------------------------------------------------------------------

SPARKY_ORDER = {"hsqc": "NH", "hnca": "CNH", "hncoca": "NCH", "hncacb": "CNH", "cbcaconh": "NCH",
                "hnco": "CNH", "hncaco": "CNH"}


def sparky_label(p, order, rnd):
    kind, r, cres, catom = p[4][0]
    if kind != "bb" or rnd.random() > 0.2:
        return "-".join("?" * len(order))
    parts = []
    for k, axis in enumerate(order):
        atom = {"H": "H", "N": "N"}.get(axis, catom if catom != "." else "?")
        res = r if axis in "HN" else cres
        parts.append(("G%s%s" % (res, atom)) if k == 0 or axis == "C" else atom)
    return "-".join(parts)


def write_sparky(folder, seq, lists, bare=False):
    open(os.path.join(folder, "seq.fasta"), "w").write(">protein\n%s\n" % seq)
    args = ["--sequence", "seq.fasta"]
    rnd = random.Random(3)
    for exp, peaks in lists.items():
        order = SPARKY_ORDER[exp]
        name = NAMES[exp][2]
        w = "".join("%11s" % ("w%d" % (d + 1)) for d in range(len(order)))
        lines = []
        if bare:
            lines.append("\t%s\tData Height\t" % "\t".join("w%d" % (d + 1) for d in range(len(order))))
        else:
            lines.append("      Assignment%s   Data Height    S/N   Volume       lw1 (hz)"
                         "   lw2 (hz)   lw3 (hz)  Note" % w)
        lines.append("")
        for k, p in enumerate(peaks):
            pos = "".join("%11.3f" % value(p, a) for a in order)
            if bare:
                lines.append("\t" + "\t".join("%.3f" % value(p, a) for a in order) +
                             "\t%d" % p[3])
                if k % 37 == 36:
                    lines.append("")
            else:
                label = sparky_label(p, order, rnd)
                note = rnd.choice(["", "", "weak", "overlap with 45?"])
                lines.append("%17s%s %12d %7.1f %12.3e ga %9.1f %9.1f %9.1f  %s" %
                             (label, pos, p[3], abs(p[3]) / 2e4, p[3] * 2.5, 21.0, 18.2, 25.3,
                              note))
        text = "\n".join(lines) + "\n"
        if bare:
            text = "\ufeff" + text.replace("\n", "\r\n")
        open(os.path.join(folder, name), "w", encoding="utf-8", newline="").write(text)
        args += ["--peaks", name if bare else "%s=%s" % (NAMES[exp][0].replace(" ", ""), name)]
    return plain_rows(lists), args


# ---- variants -----------------------------------------------------------------------------

def shifted(lists, rnd):
    out = {}
    for exp, peaks in lists.items():
        if exp == "hsqc":
            out[exp] = peaks
            continue
        dh, dn, dc = rnd.uniform(-0.04, 0.04), rnd.uniform(-0.4, 0.4), rnd.uniform(-0.4, 0.4)
        out[exp] = [[p[0] + dh, p[1] + dn, p[2] + dc if p[2] is not None else None] + p[3:]
                    for p in peaks]
    return out


def make(name, folder, seq, lists, copied_lists, rnd):
    os.makedirs(folder, exist_ok=True)
    args = ["--nef", "peaks.nef"]
    if name == "plain":
        rows = write_nef(folder, seq, lists)
    elif name == "ccpn":
        rows = write_nef(folder, seq, lists, ccpn=True)
    elif name == "cnh":
        rows = write_nef(folder, seq, lists, order="CNH")
    elif name == "star":
        rows, args = write_star(folder, seq, lists), ["--star", "peaks.str"]
    elif name == "rowformat":
        rows, args = write_rowformat(folder, seq, lists), ["--star", "peaks.str"]
    elif name in ("sparky", "sparky-bare"):
        rows, args = write_sparky(folder, seq, lists, bare=name == "sparky-bare")
    elif name == "nohsqc":
        lists = {e: p for e, p in lists.items() if e != "hsqc"}
        rows = write_nef(folder, seq, lists)
    elif name == "copied":
        lists = copied_lists
        rows = write_nef(folder, seq, lists, ccpn=True)
    elif name == "offset":
        lists = shifted(lists, rnd)
        rows = write_nef(folder, seq, lists)
    elif name == "folded":
        rows = write_nef(folder, seq, lists, ccpn=True, fold=(30.0, 66.0))
    else:
        raise SystemExit("unknown variant %r" % name)
    write_key(folder, lists, rows)
    write_args(folder, args)


VARIANTS = ["plain", "ccpn", "cnh", "star", "rowformat", "sparky", "sparky-bare", "nohsqc",
            "copied", "offset", "folded"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("star")
    ap.add_argument("out")
    ap.add_argument("--only", default=",".join(VARIANTS))
    a, rest = ap.parse_known_args()
    sim = simulate.arguments([a.star, a.out] + rest)
    seq, shifts = simulate.read_star(a.star)
    if sim.residues:
        seq, shifts = simulate.window(seq, shifts, sim.residues)
    lists = simulate.simulate(seq, shifts, sim)
    sim.copied = 0.9
    copied = simulate.simulate(seq, shifts, sim)
    rnd = random.Random(sim.seed)
    for name in a.only.split(","):
        make(name, os.path.join(a.out, name), seq, lists, copied, rnd)


if __name__ == "__main__":
    main()
