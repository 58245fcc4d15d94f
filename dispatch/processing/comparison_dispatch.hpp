// The scatter and Taylor dispatchers: experiments against a reference
// experiment (scatter, comparison mode) and against the observations of the
// collocated table (scatter in collocation mode, Taylor diagrams).
#pragma once
#include "plot_request.hpp"

namespace plixa::processing {

void process_scatter_exp_plot(const PlotRequest& request);
void process_taylor_exp_plot(const PlotRequest& request);

}  // namespace plixa::processing
