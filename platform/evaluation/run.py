"""One evaluation run: a checked Task driven through the package's modules
in the order of an evaluation.

  1. logging (the run's log file beside its outputs), banner, input report,
     plug-ins;
  2. observations of the task's network, once (``load_observations``);
  3. for each variable: its transformation context and the model files of
     every experiment (``load_model_data``); then for each region the station
     layer for the observations and for each experiment
     (``process_station_variable``; ``handle_station_map_without_variable``
     when the task selects no variable), the collocation pass
     (``collocate_datasets``), the statistics record files, the regional-mean
     files, the matched and pair files, and the figure dispatchers of
     ``processing``, one request per time average;
  4. the timing table.

A failure inside one step is logged with its traceback and the run goes on
with the next step; the run reports at its end which steps failed. A step
also fails when it logs an error record, or a loader in it skips a file,
whatever it returns: the operations log their failures and return empty
results, so an error line always means a failure.

Contents:
    EvaluationRun(task).execute() -> True when every step ran
"""

import logging
import os
import time
import traceback
from importlib import import_module

from . import names, outputs
from .stage_clock import StageClock
from .step_errors import StepErrors

COLLOCATED = names.COLLOCATED
MODEL_DATA_TYPES = ("mod", "model", "mod_tavg", "mod_ver0d")


def _module(name):
    return import_module(f"plixa.py.{name}")


def operation(module, name):
    """The operation ``name`` of ``plixa.py.<module>``, looked up when it is
    called: a build that lacks the module or the operation fails that step
    alone, with a message naming what is missing."""
    def call(*args, **kwargs):
        target = getattr(_module(module), name, None)
        if target is None:
            raise AttributeError(f"plixa.py.{module} has no operation {name}")
        return target(*args, **kwargs)

    call.__name__ = name
    return call


def _logged_failure(what, error):
    """Logs the failure of step ``what`` with its traceback (one line per
    message) and returns the line that lists it."""
    logging.error("[ERROR] %s failed: %s: %s", what, type(error).__name__, error)
    for line in traceback.format_exc().rstrip().splitlines():
        logging.error("  %s", line)
    return f"{what}: {type(error).__name__}: {error}"


def _sorted_datasets(dataset_map):
    """The datasets of a loader result in the order of their keys (file
    dates), so that runs do not depend on which file loaded first."""
    return [dataset for _, dataset in sorted((dataset_map or {}).items(),
                                              key=lambda item: str(item[0]))]


class EvaluationRun:
    def __init__(self, task):
        self.task = task
        self.clock = StageClock()
        self.failures = []
        self.started = time.time()
        self.errors = StepErrors()

    # ------------------------------------------------------------ guards

    def _guarded(self, what, function, *args, **kwargs):
        """Runs one step; a failure is logged with its traceback (one line per
        message) and recorded, and None is returned. The errors the step
        logged (and the files its loaders skipped) are recorded as its
        failures, whatever it returned."""
        mark = self.errors.mark()
        try:
            result = function(*args, **kwargs)
        except Exception as error:  # KeyboardInterrupt and SystemExit pass
            failure = _logged_failure(what, error)
            self.errors.take(mark)
            self.failures.append(failure)
            return None
        self.failures += [f"{what}: {line}" for line in self.errors.take(mark)]
        return result

    def _guarded_in_processes(self, steps, config, slow=()):
        """Runs independent steps, (what, processing dispatcher, arguments)
        each, in the figure processes of the task's max_workers: each is a
        step of its own as in _guarded (a failure is logged with its
        traceback and recorded, the errors it logged are its failures), and
        its records reach the run's log in step order. The steps of the
        dispatchers named in ``slow`` are taken first, so that none of them
        starts when the others are nearly done.

        Each step draws with matplotlib's settings as they are when the
        steps begin, and what a figure sets there (the font size of an
        observation map, say) is put back after its step: otherwise a figure
        would take the settings of whatever its process drew before, and
        the same task would draw other figures with other max_workers."""
        import matplotlib

        def body(i):  # in a figure process
            what, name, arguments = steps[i]
            try:
                with matplotlib.rc_context():
                    operation("processing", name)(**arguments)
            except Exception as error:  # KeyboardInterrupt and SystemExit pass
                return _logged_failure(what, error)
            return None

        mark = [self.errors.mark()]

        def done(i, failure):  # here, after step i's records
            logged = self.errors.take(mark[0])
            if failure is not None:
                self.failures.append(failure)
            else:
                self.failures += [f"{steps[i][0]}: {line}" for line in logged]
            mark[0] = self.errors.mark()

        if steps:
            order = sorted(range(len(steps)), key=lambda i: (steps[i][1] not in slow, i))
            self._guarded(f"figure processes of {len(steps)} step(s)",
                          _module("processing")._in_figure_processes, len(steps), body, done,
                          config, order)

    def _missing(self, what):
        logging.warning("[ERROR] %s", what)
        self.failures.append(what)

    # ------------------------------------------------------------ the run

    def execute(self):
        """Runs the task; True when every step ran. An error raised before
        the run's logging is set up (its folder or log cannot be made)
        reaches the caller; one raised later stops the run as a failure."""
        task = self.task
        folder = os.path.dirname(os.path.abspath(task.output_base))
        os.makedirs(folder, exist_ok=True)
        _module("log_setup").setup_logging(task.output_base + ".log", debug=task.debug)
        self.errors.attach()
        root = logging.getLogger()
        for record in task.check_log:  # what the checks' catalogue lookups logged
            if record.levelno >= root.getEffectiveLevel():
                root.handle(record)
        # The modules mark the parts of a stage whose time the table shows
        # apart (the figures of the collocation pass).
        package = import_module("plixa.py")
        package._stage_listener = self.clock.part
        try:
            self._run(folder)
        except Exception as error:  # KeyboardInterrupt and SystemExit pass
            logging.error("[ERROR] %s stopped: %s: %s", task.label, type(error).__name__, error)
            for line in traceback.format_exc().rstrip().splitlines():
                logging.error("  %s", line)
            self.errors.take()
            self.failures.append(f"the run stopped: {type(error).__name__}: {error}")
        finally:
            package._stage_listener = None
            self.failures += [f"outside the steps: {line}" for line in self.errors.take()]
            self.errors.detach()
        if self.failures:
            logging.error("[ERROR] %s finished with %d failed step(s):", task.label,
                          len(self.failures))
            for failure in self.failures:
                logging.error("[ERROR]   %s", failure)
            return False
        logging.info("%s finished: every step ran", task.label)
        return True

    def _run(self, folder):
        task = self.task
        log_setup = _module("log_setup")
        log_setup.log_plixa_banner()
        log_setup.log_input_availability(task.config)
        self._log_task()
        self._load_plugins()
        # The transformation context of each variable, for both loaders.
        style = _module("style")
        self.contexts = {v.name: style.prepare_var_catalog_context(config=task.config,
                                                                   variable_spec=v.spec)
                         for v in task.variables}
        self.units = {v.name: self._guarded(f"unit of {v.name}", decide_variable_unit, task, v,
                                            self.contexts[v.name]) or VariableUnit(None, "")
                      for v in task.variables}

        observations = self._load_observations()
        for variable in task.variables or [None]:
            self._evaluate_variable(variable, observations)

        for line in self.clock.table():
            logging.info("[TIMING] %s", line)
        self._log_outputs(folder)

    def _log_outputs(self, folder):
        logging.info("Files written by %s:", self.task.label)
        for line in outputs.lines(self.task.output_base, since=self.started - 1):
            logging.info("  %s", line)

    def _log_task(self):
        task = self.task
        logging.info("Task: %s", task.label)
        logging.info("  Period: %s to %s", f"{task.start_date:%Y-%m-%d}",
                     f"{task.end_date:%Y-%m-%d}")
        logging.info("  Regions: %s", ", ".join(task.regions))
        logging.info("  Variables: %s", "; ".join(v.spec for v in task.variables) or "none")
        if task.use_mod:
            logging.info("  Experiments: %s (model %s, %s)", ", ".join(task.experiments),
                         task.model, task.mod_type)
        if task.use_obs:
            logging.info("  Observations: %s (%s)", task.obs_type, task.obs_version)
        logging.info("  Time averages: %s", ", ".join(task.time_averages))
        logging.info("  Output base: %s", task.output_base)

    def _load_plugins(self):
        if not self.task.plugins:
            return
        plugin_hook = _module("plugin_hook")
        for name in self.task.plugins:
            self._guarded(f"plug-in {name}", plugin_hook.try_import_plugin_module, name)

    def _load_bounds(self):
        """Region bounds for the loaders: the region's when the task has one,
        none (no region test) for several."""
        if len(self.task.regions) == 1:
            return _module("style").get_region_bounds(self.task.regions[0])
        return None

    # ------------------------------------------------------------ loading

    def _load_observations(self):
        task = self.task
        if not task.use_obs:
            return []
        # GHOST loads read the observation names of the variables.
        contexts = {self.contexts[v.name].get("obs_var") or v.name: self.contexts[v.name]
                    for v in task.variables}
        with self.clock.stage("loading"):
            loaded = self._guarded(
                f"loading observations {task.obs_type}",
                operation("obs_reader", "load_observations"),
                obs_base_dir=task.obs_path, start_date=task.start_date, end_date=task.end_date,
                obs_type=task.obs_type, obs_version=task.obs_version,
                region_bounds=self._load_bounds(), debug=task.debug,
                max_workers=task.max_workers,
                time_average=task.config.get("ghost_frequency", "daily"),
                variables=list(contexts) or None, variable_contexts=contexts or None)
        datasets = _sorted_datasets(loaded)
        if loaded is not None and not datasets:
            self._missing(f"No observation files of {task.obs_type} ({task.obs_version}) "
                          f"for the period under {task.obs_path}")
        logging.info("Observations: %d dataset(s) of %s", len(datasets), task.obs_type)
        return datasets

    def _load_models(self, variable, context):
        """datasets_mod_by_exp of one variable: experiment -> its datasets, for
        the experiments that have data."""
        task = self.task
        by_experiment = {}
        if not task.use_mod:
            return by_experiment
        for experiment in task.experiments:
            datasets = self._load_experiment(variable, context, experiment)
            if datasets:
                by_experiment[experiment] = datasets
        self._report_models(variable, by_experiment)
        return by_experiment

    def _report_models(self, variable, by_experiment):
        logging.info("Model data of %s: %s", variable.name if variable else "-",
                     ", ".join(f"{exp} ({len(ds)} dataset(s))"
                               for exp, ds in by_experiment.items()) or "none")

    def _fields_needed_after_stations(self):
        """Whether a step after the station layer reads the model fields: the
        gridded figures, the matched files, or the station layer of a further
        region. Otherwise each experiment's fields are read when its station
        layer needs them and let go after it (ModelsOnDemand)."""
        task = self.task
        return bool(task.plot_kinds) or bool(task.config.get("save_matched_data", False)) \
            or len(task.regions) > 1

    def _load_experiment(self, variable, context, experiment):
        """The datasets of one experiment in the order of their keys, or None."""
        task = self.task
        load_model_data = operation("model_reader", "load_model_data")
        with self.clock.stage("loading"):
            loaded = self._guarded(
                f"loading {variable.name} of experiment {experiment}", load_model_data,
                exp=experiment, var=variable.name, mod_path=task.mod_path,
                start_date=task.start_date, end_date=task.end_date,
                region_bounds=self._load_bounds(), debug=task.debug,
                max_workers=task.max_workers,
                use_ver0d_mod=task.mod_type == "mod_ver0d", mod_type=task.mod_type,
                use_tavg=bool(task.config.get("use_tavg")) or task.mod_type == "mod_tavg",
                use_forecast=bool(task.config.get("use_forecast", False)),
                variable_context=context)
            datasets = _sorted_datasets(loaded)
            if not datasets and loaded is not None:
                self._missing(f"No model files of experiment {experiment} for "
                              f"{variable.name} in the period under {task.mod_path}")
        return datasets or None

    # ------------------------------------------------------------ per variable

    def _evaluate_variable(self, variable, observations):
        task = self.task
        datasets_mod_by_exp = {}
        if variable is not None:
            logging.info("=" * 80)
            logging.info("Variable %s (%s)", variable.name, variable.spec)
            context = self.contexts[variable.name]
            if not task.use_mod or self._fields_needed_after_stations():
                datasets_mod_by_exp = self._load_models(variable, context)
            else:
                datasets_mod_by_exp = ModelsOnDemand(self, variable, context)
        for region in task.regions:
            config = dict(task.config)
            config["plot_region"] = region
            if variable is not None:
                config["var_spec"] = variable.spec
                config["user_var"] = variable.name
                config.update(unit_settings(self.units[variable.name],
                                            self.contexts[variable.name]))
            scope = RegionScope(self, config, region, variable, observations,
                                datasets_mod_by_exp)
            scope.run()


class RegionScope:
    """The steps of one variable in one region."""

    def __init__(self, run, config, region, variable, observations, datasets_mod_by_exp):
        self.evaluation = run
        self.task = run.task
        self.config = config
        self.region = region
        self.variable = variable
        self.observations = observations
        self.datasets_mod_by_exp = datasets_mod_by_exp
        if isinstance(datasets_mod_by_exp, ModelsOnDemand):
            # Known once the station layer has read them.
            self.experiments = list(self.task.experiments)
        else:
            self.experiments = [e for e in self.task.experiments if e in datasets_mod_by_exp]
        style = _module("style")
        self.region_bounds = style.get_region_bounds(region)
        self.readable_region = style.get_readable_region_name(region)
        self.obs_series = None
        self.obs_means = None
        self.model_means = {}
        self._unit_triple = None

    def _stage(self, name):
        return self.evaluation.clock.stage(name)

    def _guarded(self, what, function, *args, **kwargs):
        return self.evaluation._guarded(what, function, *args, **kwargs)

    def run(self):
        if self.variable is None:
            self._stations_without_variable()
            return
        name = self.variable.name
        logging.info("--- %s in %s (%s)", name, self.region, self.readable_region)
        self._station_layer()
        collocated = self._collocate()
        if collocated:
            self._statistics()
        self._regional_means()
        self._matched_files()
        self._figures(collocated)

    # ------------------------------------------------------------ station layer

    def _station_arguments(self, data_type, suffix):
        task = self.task
        return dict(var=self.variable.name, config=self.config,
                    output_base=task.output_base, save_data_format=task.save_data_format,
                    region=self.region, data_type=data_type, region_bounds=self.region_bounds,
                    readable_region=self.readable_region, suffix=suffix,
                    save_plot_formats=task.save_plot_formats, start_date=task.start_date,
                    end_date=task.end_date, time_averages=task.time_averages,
                    debug=task.debug)

    def _stations_without_variable(self):
        task = self.task
        data_type = task.obs_type if task.use_obs else task.mod_type
        datasets = self.observations if task.use_obs else []
        with self._stage("station extraction"):
            self._guarded(
                f"station map of {self.region}",
                operation("stations", "handle_station_map_without_variable"),
                config=self.config, datasets=datasets, start_date=task.start_date,
                end_date=task.end_date, region_bounds=self.region_bounds,
                readable_region=self.readable_region, output_base=task.output_base,
                save_data_format=task.save_data_format,
                suffix=names.obs_suffix(task, self.region) if task.use_obs else self.region,
                region=self.region, data_type=data_type,
                save_plot_formats=task.save_plot_formats, debug=task.debug)

    def _station_layer(self):
        task = self.task
        name = self.variable.name
        with self._stage("station extraction"):
            if task.use_obs:
                result = self._guarded(
                    f"stations of {name} ({task.obs_type}, {self.region})",
                    operation("stations", "process_station_variable"),
                    show_station_timeseries=bool(self.config["show_station_timeseries_obs"]),
                    datasets=self.observations, exp=None,
                    **self._station_arguments(task.obs_type,
                                              names.obs_suffix(task, self.region)))
                if result is not None:
                    self.obs_series, self.obs_means = result
            # Without a station list the experiments are read at the
            # observation network's stations, so that the collocation pairs
            # them (grid points stand in only when no observations take part).
            stations = _station_records(self.obs_series) if self.obs_series else None
            on_demand = isinstance(self.datasets_mod_by_exp, ModelsOnDemand)
            for experiment in list(self.experiments):
                datasets = (self.datasets_mod_by_exp.take(experiment) if on_demand
                            else self.datasets_mod_by_exp[experiment])
                if datasets is None:
                    self.experiments.remove(experiment)
                    continue
                result = self._guarded(
                    f"stations of {name} (experiment {experiment}, {self.region})",
                    operation("stations", "process_station_variable"),
                    show_station_timeseries=bool(self.config.get("show_station_timeseries_mod",
                                                                 False)),
                    datasets=datasets, exp=experiment, stations=stations,
                    **self._station_arguments(task.mod_type,
                                              names.model_station_suffix(task, self.region)))
                datasets = None  # an experiment read on demand goes with its station layer
                if result is not None:
                    self.model_means[experiment] = result[1]
            if on_demand:
                self.datasets_mod_by_exp.report()

    # ------------------------------------------------------------ collocation

    def _collocate(self):
        task = self.task
        if not (task.use_collocation and self.experiments and self.obs_series):
            if task.use_collocation:
                logging.warning("No collocation of %s in %s: %s", self.variable.name,
                                self.region, "no observation series" if not self.obs_series
                                else "no experiment with model data")
            return False
        failures = len(self.evaluation.failures)
        with self._stage("collocation"):
            self._guarded(
                f"collocation of {self.variable.name} ({self.region})",
                operation("stations", "collocate_datasets"),
                show_station_timeseries=True, config=self.config, data_type=COLLOCATED,
                output_base=task.output_base, suffix=names.model_suffix(task, self.region),
                region=self.region, readable_region=self.readable_region,
                region_bounds=self.region_bounds, read_data_format=task.save_data_format,
                save_data_format=task.save_data_format,
                save_plot_formats=task.save_plot_formats, start_date=task.start_date,
                end_date=task.end_date, obs_type=task.obs_type, mod_type=task.mod_type,
                time_averages=task.time_averages,
                use_tavg=bool(self.config.get("use_tavg")),
                station_suffix=self.config.get("station_suffix"), model=task.model,
                var=self.variable.name, experiments=list(self.experiments), debug=task.debug,
                use_collocation=True)
        return len(self.evaluation.failures) == failures

    def _units(self):
        """(target unit, observation unit, model unit) of the variable: the
        target decided for the run (empty when nothing is converted), the
        source units from the catalogue, as the collocation merge takes
        them."""
        if self._unit_triple is not None:
            return self._unit_triple
        task = self.task
        style = _module("style")
        spec = self.variable.spec
        model_mapping = style.get_var_catalog(data_type=task.mod_type, variable=spec,
                                              model_name=task.model)
        obs_unit = ""
        if task.use_obs:
            obs_unit = style.get_unit_from_mapping(
                style.get_var_catalog(data_type=task.obs_type, variable=spec), task.obs_type)
        model_unit = style.get_unit_from_mapping(model_mapping, task.mod_type)
        target = self.evaluation.units[self.variable.name].unit or ""
        self._unit_triple = (target, obs_unit or "", model_unit or "")
        return self._unit_triple

    def _in_target_unit(self, values, source):
        """Values of the observations ("obs") or of an experiment in the
        variable's unit; the observations never take the model's unit
        factor (the merge's rule)."""
        target, obs_unit, model_unit = self._units()
        values = values.astype(float)
        if source == "obs":
            return _module("style").convert_units(values, obs_unit, target, self.variable.name,
                                                  observation_settings(self.config,
                                                                       self.task.obs_type))
        return _module("style").convert_units(values, model_unit, target, self.variable.name,
                                              self.config)

    def _read_table(self, base, required=True):
        """A station or collocated table written by an earlier step, or None.
        A required table that is missing fails the step that reads it (an
        earlier step wrote nothing for it); one that a step can go without
        (the station table of the gridded figures) is a warning."""
        path = f"{base}.{self.task.save_data_format}"
        if not os.path.isfile(path):
            (logging.error if required else logging.warning)(
                "Expected data file not found: %s", path)
            return None
        table = _module("io").read_data(base, data_format=self.task.save_data_format,
                                        debug=self.task.debug)
        if isinstance(table, tuple):
            table = table[0]
        return table

    # ------------------------------------------------------------ statistics

    def _statistics(self):
        """Statistics of every experiment against the observations over all
        stations of the collocated table, per time average: the statistics
        table and one statistics record file per experiment."""
        task = self.task
        if not self.config.get("save_statistics", True):
            return
        name = self.variable.name
        with self._stage("statistics"):
            for tavg in task.time_averages:
                base = names.collocated_base(task, self.region, name, tavg)
                table = self._guarded(f"reading {base}", self._read_table, base)
                if table is None or len(table) == 0:
                    continue
                metadata = {"SID": "REGIONAL", "NAME": "Regional Mean",
                            "SDATE": f"{task.start_date:%Y-%m-%d}",
                            "EDATE": f"{task.end_date:%Y-%m-%d}"}
                stats = self._guarded(
                    f"statistics of {name} ({tavg})",
                    operation("statkit", "compute_statistics_from_collocated_df_with_obs_entry"),
                    df=table, station_metadata=metadata, variable=name,
                    experiments=list(self.experiments), tavg=tavg, debug=task.debug)
                if stats is None or len(stats) == 0:
                    continue
                self._guarded(f"writing {base}_statistics.csv", _write_csv, stats,
                              f"{base}_statistics.csv")
                for _, row in stats.iterrows():
                    if row.get("Experiment") == "obs":
                        continue
                    record = {"R": row.get("R"), "R_squared": row.get("R2"),
                              "RMSE": row.get("RMSE"), "MB": row.get("MB"),
                              "Bias": row.get("Bias"), "STD_dev": row.get("STD_dev")}
                    self._guarded(f"statistics record of {row['Experiment']}",
                                  operation("statkit", "save_stats"), record,
                                  f"{base}_record_{row['Experiment']}.csv")
                    logging.info("[STATS] %s %s %s: R=%s RMSE=%s MB=%s (N=%s)", name, tavg,
                                 row["Experiment"], _shown(record["R"]),
                                 _shown(record["RMSE"]), _shown(record["MB"]), row.get("Count"))

    # ------------------------------------------------------------ data files

    def _regional_means(self):
        """The regional mean series of the observations and of each
        experiment, per time average, from their station files."""
        task = self.task
        if not self.config.get("save_regional_means", False):
            return
        name = self.variable.name
        sources = []
        if task.use_obs and self.obs_means:
            sources.append(("obs", self.obs_means,
                            lambda tavg: names.obs_series_base(task, self.region, name, tavg)))
        for experiment in self.experiments:
            if self.model_means.get(experiment):
                sources.append((experiment, self.model_means[experiment],
                                lambda tavg, e=experiment: names.model_series_base(
                                    task, self.region, name, tavg, e)))
        with self._stage("data files"):
            for tavg in task.time_averages:
                for source, stations, base in sources:
                    table = self._guarded(f"reading {base(tavg)}", self._read_table, base(tavg))
                    if table is None or name not in table.columns:
                        continue
                    column = f"{name}_{source}"
                    table = table[["time", name]].rename(columns={name: column})
                    converted = self._guarded(f"units of {column}", self._in_target_unit,
                                              table[column], source)
                    if converted is None:
                        continue
                    table[column] = converted
                    self._guarded(f"regional mean of {column} ({tavg})",
                                  operation("io", "save_regional_data"), df=table,
                                  region=self.region, var=column, time_avg=tavg,
                                  output_base=task.output_base,
                                  save_data_format=task.save_data_format,
                                  station_coords=stations, debug=task.debug)

    def _matched_files(self):
        """Daily matched observation and model files (the model's daily mean
        around each station) and the observation/model pair files made from
        them, with their scatter plots."""
        task = self.task
        if not (self.config.get("save_matched_data", False) and task.use_obs
                and self.experiments):
            return
        if "daily" not in task.time_averages:
            logging.warning("Matched files need the time average 'daily'; none written for %s",
                            self.variable.name)
            return
        with self._stage("data files"):
            made = self._guarded(f"matched files of {self.variable.name} ({self.region})",
                                 self._write_matched)
        if made:
            obs_file, model_files = made
            with self._stage("figures"):
                self._pair_files(obs_file, model_files)

    def _write_matched(self):
        """Writes the matched files; returns (observation file, {experiment:
        model file}) or None when there are no daily observations. Both sides
        are brought to the variable's target unit (the unit of the
        collocated file), so that the pair files compare like with like."""
        import pandas as pd

        task = self.task
        name = self.variable.name
        matched = _module("matched")
        processing = _module("processing")
        style = _module("style")
        fmt = task.save_data_format
        base = f"{task.output_base}_{self.region}_{name}_daily_matched"
        observations = self._read_table(names.obs_series_base(task, self.region, name, "daily"))
        if observations is None or len(observations) == 0:
            return None
        observations = observations.rename(columns={"site_id": "station_id"})
        observations["time"] = pd.to_datetime(observations["time"])
        observations[name] = self._in_target_unit(observations[name], "obs")
        keep = [c for c in ("station_id", "time", name, "lat", "lon", "site_name",
                            "elevation_m") if c in observations.columns]
        matched.save_matched_data(observations[keep].to_dict("records"), f"{base}_obs", fmt,
                                  debug=task.debug)
        stations = self.obs_means or []
        radius = float(self.config.get("station_radius_deg", 0.5))
        model_files = {}
        for experiment in self.experiments:
            records = []
            for dataset in self.datasets_mod_by_exp[experiment]:
                records += _daily_station_means(processing, style, dataset, stations,
                                                self.region_bounds, name, self._units()[2],
                                                radius, task)
            if not records:
                continue
            table = pd.DataFrame.from_records(records).rename(columns={"site_id": "station_id"})
            table[name] = self._in_target_unit(table[name], experiment)
            matched.save_matched_data(table.to_dict("records"), f"{base}_mod_{experiment}", fmt,
                                      debug=task.debug)
            model_files[experiment] = f"{base}_mod_{experiment}.{fmt}"
        return f"{base}_obs.{fmt}", model_files

    def _pair_files(self, obs_file, model_files):
        task = self.task
        name = self.variable.name
        self._guarded(f"pair files of {name} ({self.region})",
                      operation("processing", "process_obs_mod"),
                      matched_obs_file=obs_file, matched_model_files=model_files,
                      region=self.region, var=name, time_avg="daily",
                      output_base=task.output_base, save_data_format=task.save_data_format,
                      debug=task.debug)
        if "scatter" not in task.plot_kinds:
            return
        for experiment in model_files:
            pair_file = (f"{task.output_base}_{self.region}_{name}_daily_obs_mod_{experiment}"
                         f".{task.save_data_format}")
            if os.path.isfile(pair_file):
                self._guarded(f"pair scatter plot of {experiment}",
                              operation("scatter_charts", "plot_scatter_from_file"),
                              scatter_file=pair_file, var=name,
                              output_base=f"{task.output_base}_pairs_{self.region}_{experiment}",
                              save_formats=list(task.save_plot_formats))

    # ------------------------------------------------------------ figures

    # The dispatchers of processing by plot kind of the task's 'plot_type'.
    DISPATCHERS = (("map", ("process_station_map", "process_surface_map",
                            "process_surface_collocation_map")),
                   ("burden", ("process_burden_plot",)),
                   ("zonal", ("process_zonal_plot",)),
                   ("meridional", ("process_meridional_plot",)),
                   ("scatter", ("process_scatter_exp_plot",)),
                   ("taylor", ("process_taylor_exp_plot",)))
    # The dispatchers that draw longest (a map or a scatter plot of every
    # experiment): their steps are started first.
    SLOW_DISPATCHERS = ("process_scatter_exp_plot", "process_surface_collocation_map",
                        "process_surface_map")
    # The station map dispatcher takes the request without these.
    NOT_FOR_STATION_MAP = ("mod_type", "use_mod", "use_obs", "debug_extended")

    def _figures(self, collocated):
        task = self.task
        dispatchers = [name for kind, group in self.DISPATCHERS if kind in task.plot_kinds
                       for name in group]
        with self._stage("figures"):
            steps = []
            for tavg in task.time_averages:
                request = self._guarded(f"plot request of {self.variable.name} ({tavg})",
                                        self._plot_request, tavg, bool(collocated))
                for name in dispatchers if request is not None else ():
                    arguments = request
                    if name == "process_station_map":
                        arguments = {key: value for key, value in request.items()
                                     if key not in self.NOT_FOR_STATION_MAP}
                    steps.append((f"{name} of {self.variable.name} ({tavg})", name, arguments))
            self.evaluation._guarded_in_processes(steps, self.config, self.SLOW_DISPATCHERS)

    def _plot_request(self, tavg, use_collocation):
        """The PlotRequest of one time average. In collocation mode the drivers
        read the collocated file themselves; otherwise the observation table
        is the observation station file of this time average."""
        task = self.task
        table = None
        if task.use_obs and not use_collocation:
            table = self._read_table(names.obs_series_base(task, self.region,
                                                           self.variable.name, tavg),
                                     required=False)
        return dict(
            datasets_mod_by_exp=self.datasets_mod_by_exp or None, station_timeseries_obs=table,
            config=self.config, region=self.region, variable=self.variable.name,
            time_avg=tavg, output_base=task.output_base,
            save_plot_formats=list(task.save_plot_formats), region_bounds=self.region_bounds,
            start_date=task.start_date, end_date=task.end_date,
            data_type=COLLOCATED if use_collocation else task.mod_type,
            obs_type=task.obs_type or None, mod_type=task.mod_type, use_mod=task.use_mod,
            use_obs=task.use_obs, use_collocation=use_collocation,
            experiments=list(self.experiments), debug=task.debug,
            debug_extended=bool(self.config.get("debug_extended", False)))


class ModelsOnDemand:
    """The model data of one variable when no step after the station layer
    reads the fields: each experiment is read when its station layer takes it
    (take) and let go after it, so that the run never holds the fields of
    all experiments at once. Stands for an empty datasets_mod_by_exp in the
    steps that would read fields."""

    def __init__(self, run, variable, context):
        self.run, self.variable, self.context = run, variable, context
        self.counts = {}

    def take(self, experiment):
        datasets = self.run._load_experiment(self.variable, self.context, experiment)
        if datasets:
            self.counts[experiment] = len(datasets)
        return datasets

    def report(self):
        self.run._report_models(self.variable, {e: range(n) for e, n in self.counts.items()})

    def __bool__(self):
        return False

    def __contains__(self, experiment):
        return False


STATION_KEYS = ("lat", "lon", "site_id", "site_name", "elevation")


def _station_records(series):
    """The stations of station series records, as the station lists give
    them (the series' identifier texts as identifiers)."""
    return [{key: record[key] for key in STATION_KEYS if key in record} for record in series]


# ---------------------------------------------------------------- units

# Target fields of a variable specification that ask for no conversion.
_NO_CONVERSION = ("n/a", "none", "-", "")


class VariableUnit:
    """The unit in which every output of one variable is: ``unit`` (a text),
    or None, either because the specification or the task asks for no
    conversion (``no_conversion``) or because nothing in the run names a
    unit (each operation then keeps the unit of its own data)."""

    def __init__(self, unit, source, no_conversion=False):
        self.unit = unit
        self.source = source
        self.no_conversion = no_conversion


def _named(unit):
    return isinstance(unit, str) and unit.strip() != "" and unit.strip().lower() != "unknown"


def _asks_no_conversion(spec, context):
    """A target field of "N/A", "none", "-" or nothing, or a model or
    observation transform without a target unit (the transformation context
    applies it at load time "without unit conversion")."""
    fields = spec.split("|")
    if len(fields) >= 4 and fields[3].split(",")[0].strip().lower() in _NO_CONVERSION:
        return True
    return context.get("model_op") is not None or context.get("obs_op") is not None


def decide_variable_unit(task, variable, context):
    """The unit of one variable for the whole run, decided once: the
    specification's target unit; else the catalogue mapping's unit_to; else
    the task's unit_to; else, with observations, the observation unit (the
    collocation merge's own fallback)."""
    style = _module("style")
    target = context.get("unit_to")
    if _named(target):
        decision = VariableUnit(target, "the variable specification")
    elif _asks_no_conversion(variable.spec, context):
        decision = VariableUnit(None, "no conversion (the variable specification)", True)
    else:
        decision = None
        mapped = style.get_var_catalog(data_type=task.mod_type, variable=variable.spec,
                                       model_name=task.model).get("unit_to")
        configured = task.config.get("unit_to", "")
        if _named(mapped):
            decision = VariableUnit(mapped, "the variable catalogue")
        elif "unit_to" in task.config and (configured is None or (
                isinstance(configured, str) and configured.strip().lower() in _NO_CONVERSION
                and configured.strip())):
            decision = VariableUnit(None, "no conversion (the task's unit_to)", True)
        elif _named(configured):
            decision = VariableUnit(configured.strip(), "the task's unit_to")
        elif task.use_obs:
            unit = style.get_unit_from_mapping(
                style.get_var_catalog(data_type=task.obs_type, variable=variable.spec),
                task.obs_type)
            if _named(unit):
                decision = VariableUnit(unit, f"the observation unit of {task.obs_type}")
        if decision is None:
            decision = VariableUnit(None, "no unit named by the specification, the catalogue, "
                                          "the task or the observations")
    logging.info("Unit of %s: %s (%s)", variable.name,
                 decision.unit if decision.unit is not None else "none", decision.source)
    factor = context.get("unit_fac", 1.0)
    if factor != 1.0:
        logging.info("Unit factor of %s: %g (replaces the automatic conversion of the model "
                     "values)", variable.name, factor)
    return decision


def unit_settings(decision, context):
    """The keys of a variable's settings that carry its unit: ``unit_to``
    (None: no conversion) and the specification's ``unit_fac``, which the
    conversions of model values read."""
    settings = {}
    if decision.unit is not None:
        settings["unit_to"] = decision.unit
    elif decision.no_conversion:
        settings["unit_to"] = None
    factor = context.get("unit_fac", 1.0)
    if factor != 1.0:
        settings["unit_fac"] = factor
    return settings


def observation_settings(config, obs_type):
    """The settings of a conversion of observed values, as the collocation
    merge forms them: the observation factor alone, or the settings without
    the model's unit factor."""
    obs_fac = config.get("obs_fac", 1.0)
    if not str(obs_type or "").lower().startswith("ghost") and obs_fac != 1.0:
        return {"unit_fac": obs_fac}
    return {key: value for key, value in config.items() if key != "unit_fac"}


def _daily_station_means(processing, style, dataset, stations, region_bounds, name, unit,
                         radius, task):
    """MatchedRecords of one model dataset: per day of the period, the mean of
    the surface field in the window around each station."""
    import pandas as pd

    if "time" not in dataset.coords:
        return []
    field = dataset
    for level in ("plev", "level"):
        if level in field.dims:
            index = style.get_surface_level_index(field, level, debug=task.debug)
            field = field.isel({level: index})
            break
    field = field.rename({k: v for k, v in (("lat", "latitude"), ("lon", "longitude"))
                          if k in field.coords})
    days = pd.to_datetime(field["time"].values).normalize()
    records = []
    for day in sorted(set(days)):
        if not task.start_date <= day.to_pydatetime() <= task.end_date:
            continue
        selected = field.isel(time=(days == day).nonzero()[0])
        records += processing.process_single_variable(
            ds=selected, date=day, station_coords=stations, region_bounds=region_bounds,
            mapped_var_info={"mapped_name": name, "unit": unit or ""},
            var_requested=name, station_radius=radius, debug=task.debug)
    return records


def _shown(value):
    """A statistic for a log line: three decimals, or "n/a" for one that a
    table with too few pairs leaves missing."""
    try:
        return f"{float(value):.3f}" if value is not None else "n/a"
    except (TypeError, ValueError):
        return "n/a"


def _write_csv(table, path):
    temporary = path + ".part"
    table.to_csv(temporary, index=False)
    os.replace(temporary, path)
