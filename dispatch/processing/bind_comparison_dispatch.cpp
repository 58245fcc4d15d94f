/*
 * Binds the scatter and Taylor dispatchers through the shared plot-request binding, so both take
 * the same keywords in the same order and differ only in name, target and help text.
 */
#include "bind_plot_request.hpp"
#include "comparison_dispatch.hpp"
#include "processing_bindings.hpp"

namespace plixa::processing {

void register_comparison_dispatch(py::module_& m) {
    // The empty braces leave `use_obs` and `use_collocation` false, so by default only the
    // comparison between experiments can run.
    def_plot_request(
        m, "process_scatter_exp_plot", &process_scatter_exp_plot, {},
        "Scatter plots through plot_scatter_experiments of the scatter module: every\n"
        "experiment with model data against the last of them (enable_diff_plots, or two or\n"
        "more experiments), per plot type of config['plot_type'] (burden, surface); and,\n"
        "with use_collocation and use_obs, every experiment with a column in the collocated\n"
        "table against its observations (reference 'OBS'). Labels from config['exp_labels'].\n"
        "A failed comparison plot is logged and the next one runs. Returns None.");
    // Both switches default to false here too, and the diagrams need both, so a caller has to pass
    // the two as true.
    def_plot_request(
        m, "process_taylor_exp_plot", &process_taylor_exp_plot, {},
        "With use_collocation and use_obs: Taylor diagrams through plot_taylor_experiments\n"
        "of every experiment with a column in the collocated table (handed in, or loaded by\n"
        "the map module's collocation loader) against its observations, per plot type of\n"
        "config['plot_type'] (burden, surface). A failed diagram is logged and the next one\n"
        "runs. Returns None.");
}

}  // namespace plixa::processing
