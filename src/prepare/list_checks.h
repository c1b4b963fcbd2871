// What the peak lists say about how well they can be used: values that do not fit their
// experiment (in Hz, folded, nuclei in the wrong order, an HNCA given as an HNCACB), intensities
// without the sign an experiment needs, no experiment that shows CB, positions copied from the
// HSQC. Each finding is one warning naming the list and what to do.
#pragma once

#include <string>
#include <vector>

#include "io/fatal.h"
#include "peaklists/peak_list.h"
#include "prepare/tolerances.h"

namespace xpassign::prepare {

// Why a list's values do not fit its nuclei (the dimension, what they look like, the fix: in
// ppm, unfolded, or the nuclei in another order as in "--peaks hnca:CNH=FILE"); empty when they
// fit.
std::string misfit_text(const peaks::PeakList& list);

// The error when no spin system could be built: it names the list whose values do not fit its
// experiment, and how to mend it, when there is one.
FatalError no_spin_system(const std::vector<peaks::PeakList>& lists);

// Warnings about the lists as a whole (they do not depend on the spin systems).
void check_lists(const std::vector<peaks::PeakList>& lists,
                 std::vector<peaks::InputWarning>& warnings);

// A warning when most 3D peaks carry their HSQC peak's position exactly.
void check_copied(const std::vector<peaks::PeakList>& lists, const ToleranceChoice& choice,
                  std::vector<peaks::InputWarning>& warnings);

}  // namespace xpassign::prepare
