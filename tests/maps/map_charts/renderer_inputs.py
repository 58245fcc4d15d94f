"""Small inputs of the renderer tests: gridded datasets, a call with the
renderer's arguments, a catalogue mapping of one's choosing."""

from datetime import date

import numpy as np
import xarray as xr


def grid_dataset(name="o3", levels=None, times=2, lats=None, lons=None, value=290.0,
                 order=("time", "plev", "lat", "lon")):
    lats = np.arange(-80.0, 81.0, 20.0) if lats is None else np.asarray(lats, float)
    lons = np.arange(0.0, 360.0, 30.0) if lons is None else np.asarray(lons, float)
    sizes = {"time": times, "plev": len(levels) if levels is not None else 0,
             "lat": len(lats), "lon": len(lons)}
    dims = [d for d in order if sizes.get(d, 1) != 0]
    shape = [sizes[d] for d in dims]
    data = np.full(shape, value, dtype=float)
    coords = {"lat": lats, "lon": lons, "time": np.arange(times) * np.timedelta64(1, "D")
              + np.datetime64("2020-01-01")}
    if levels is not None:
        coords["plev"] = np.asarray(levels, float)
    coords = {k: v for k, v in coords.items() if k in dims}
    return xr.Dataset({name: (dims, data)}, coords=coords)


def render(map_charts, datasets, **overrides):
    arguments = dict(datasets_mod=datasets, station_timeseries_obs=None, config={},
                     region="Globe", variable="o3", time_avg="daily", output_base="out/run",
                     save_plot_formats=["png"], region_bounds=(-90, 90, -180, 180),
                     start_date=date(2020, 1, 1), end_date=date(2020, 1, 2),
                     data_type="mod", obs_type="ebas", exp_name="expA")
    arguments.update(overrides)
    return map_charts.plot_gridded_model_with_obs(**arguments)


def mapping(unit_model="ppb", unit="ppb", mapped_name="o3", unit_to=None):
    def get_var_catalog(**keywords):
        result = {"mapped_name": mapped_name, "unit": unit}
        if unit_model is not None:
            result["unit_model"] = unit_model
        if unit_to is not None:
            result["unit_to"] = unit_to
        return result

    return get_var_catalog
