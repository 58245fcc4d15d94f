"""Meridional-mean vertical sections (stand-in for the platform's section
module ``plixa.py.map_charts_meridional``): the section of a field averaged
over latitude, drawn against longitude and the vertical level by the same
routine as the zonal sections (see ``plixa.py.map_charts_zonal``)."""

from plixa.py.map_charts_zonal import plot_section


def plot_meridional_cross_section(mod_var, mod_vals, ds_model, fig, exp_name, variable, config,
                                  output_base, region, start_date, end_date, time_avg,
                                  data_type, obs_type, use_collocation, plot_file_base,
                                  save_plot_formats, use_burden, use_normalized_scale,
                                  is_diff_plot, use_log_scale, unit_from, unit_to,
                                  should_convert_units, use_mod, debug=False):
    """Meridional-mean section of ``mod_var`` (longitude against level) on
    ``fig``, saved as ``<plot_file_base>.<fmt>`` per format."""
    return plot_section(
        "lon", mod_var=mod_var, mod_vals=mod_vals, ds_model=ds_model, fig=fig, exp_name=exp_name,
        variable=variable, config=config, output_base=output_base, region=region,
        start_date=start_date, end_date=end_date, time_avg=time_avg, data_type=data_type,
        obs_type=obs_type, use_collocation=use_collocation, plot_file_base=plot_file_base,
        save_plot_formats=save_plot_formats, use_burden=use_burden,
        use_normalized_scale=use_normalized_scale, is_diff_plot=is_diff_plot,
        use_log_scale=use_log_scale, unit_from=unit_from, unit_to=unit_to,
        should_convert_units=should_convert_units, use_mod=use_mod, debug=debug)
