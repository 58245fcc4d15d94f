#!/usr/bin/env bash
# The plixa shell workflow (stand-in for the platform's workflow): runs the
# steps that a workflow configuration lists, in order, and stops at the
# first step that fails, with its status.
#
#   bash plixa_workflow.sh [EXPERIMENT...] START_DATE END_DATE [WORKFLOW] [OPTION...]
#
# The plixa command starts it with PLIXA_HOME and the PLIXA_ variables of the
# front end in its environment. Dates are words YYYY-MM-DD: the words before
# the first date are the experiments, the word after the second date is the
# workflow name, words beginning with "-" are options.
#
# The configuration $PLIXA_HOME/config/workflows/plixa_<workflow>.conf is
# read as data: the step list is the double-quoted items of its first
# SUBSCRIPT_NAMES=( line; lines EVAL_<KEY>=value give the evaluation task
# its inputs (see EVAL_KEYS). Nothing in it is sourced or evaluated.
#
# Steps:
#   A1-MARS  archive retrieval. Done when PLIXA_A1_MARS_COMPLETE=1 (every
#            data_retrieved_*.flag file present); otherwise it names the
#            request files waiting under Results/<experiment>/ and fails:
#            archive retrieval is not available on this machine.
#   B1-EVAL  writes one evaluation task (a JSON array of one task object)
#            under Results/ and runs `plixa-py <task file>`: the archive
#            files of Results/<experiment>/ (or --exp_path, EVAL_MOD_PATH)
#            against the observations of --obs_path/--observation (or
#            EVAL_OBS_PATH/EVAL_OBS_DATASET_TYPE), written into
#            Results/<workflow>_<start>-<end>/.
#
# At its start it records how it was called in $PLIXA_HOME/Results/
# workflow_call.json: {"argv": [...], "env": {PLIXA_ variables}}.
set -o pipefail

log() {
  printf '[%s] [%s] %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$1" "$2"
}

fail() {
  log ERROR "$1"
  exit "${2:-1}"
}

# A JSON string literal of $1: backslash, quote and control characters
# escaped.
json_string() {
  local text=$1
  text=${text//\\/\\\\}
  text=${text//\"/\\\"}
  case $text in
    *[[:cntrl:]]*) text=$(escape_controls "$text") ;;
  esac
  printf '"%s"' "$text"
}

escape_controls() {
  local LC_ALL=C
  local text=$1 out='' char code i
  for ((i = 0; i < ${#text}; i++)); do
    char=${text:i:1}
    case $char in
      [[:cntrl:]])
        printf -v code '\\u%04x' "'$char"
        out+=$code
        ;;
      *) out+=$char ;;
    esac
  done
  printf '%s' "$out"
}

# A JSON array of the arguments.
json_array() {
  local out='[' separator='' item
  for item in "$@"; do
    out+="$separator$(json_string "$item")"
    separator=', '
  done
  printf '%s]' "$out"
}

# Writes $2 to the file $1 through a temporary file renamed into place.
write_file() {
  printf '%s\n' "$2" >"$1.tmp" && mv -f "$1.tmp" "$1"
}

is_date_word() {
  case $1 in
    [0123456789][0123456789][0123456789][0123456789]-[0123456789][0123456789]-[0123456789][0123456789]) return 0 ;;
  esac
  return 1
}

is_placeholder() {
  case $1 in
    [Nn][Oo][Nn][Ee]) return 0 ;;
  esac
  return 1
}

record_call() {
  local out separator='' name
  out="{\"argv\": $(json_array "$@"), \"env\": {"
  while IFS= read -r name; do
    case $name in
      PLIXA_*)
        out+="$separator$(json_string "$name"): $(json_string "${!name}")"
        separator=', '
        ;;
    esac
  done < <(compgen -e | LC_ALL=C sort)
  write_file "$RESULTS/workflow_call.json" "$out}}"
}

# EXPERIMENTS, START_DATE, END_DATE, WORKFLOW and OPTIONS from the arguments.
read_arguments() {
  local argument position=0 start=-1 end=-1
  local -a words=("$@")
  EXPERIMENTS=()
  OPTIONS=()
  WORKFLOW=''
  for argument in "$@"; do
    if is_date_word "$argument"; then
      if ((start < 0)); then
        start=$position
      elif ((end < 0)); then
        end=$position
      fi
    fi
    position=$((position + 1))
  done
  ((start >= 0 && end >= 0)) ||
    fail "Start and end dates (YYYY-MM-DD) not found among the arguments: $(json_array "$@")"
  START_DATE=${words[start]}
  END_DATE=${words[end]}
  for ((position = 0; position < start; position++)); do
    EXPERIMENTS+=("${words[position]}")
  done
  if ((end + 1 < ${#words[@]})) && [[ ${words[end + 1]} != -* ]]; then
    WORKFLOW=${words[end + 1]}
  fi
  for argument in "$@"; do
    [[ $argument == -* ]] && OPTIONS+=("$argument")
  done
}

# The evaluation task's inputs a workflow configuration may set, as
# EVAL_<KEY>=value lines before "return 0" (the command line's options win):
# the task key, the configuration's name for it and the option's variable.
EVAL_KEYS=(mod_path:EVAL_MOD_PATH:PLIXA_CLI_EXP_PATH obs_path:EVAL_OBS_PATH:PLIXA_CLI_OBS_PATH
  obs_dataset_type:EVAL_OBS_DATASET_TYPE:PLIXA_CLI_OBSERVATION
  station_file:EVAL_STATION_FILE:PLIXA_CLI_STATION_SELECTION
  region:EVAL_REGION:PLIXA_CLI_PLOT_REGIONS variable:EVAL_VARIABLE:PLIXA_CLI_MYVAR)

# The value of an assignment line: trimmed, then its surrounding double
# quotes, then single quotes removed (as the front end reads the file).
assignment_value() {
  local value=${1#*=}
  value=${value#"${value%%[![:space:]]*}"}
  value=${value%"${value##*[![:space:]]}"}
  while [[ $value == '"'* ]]; do value=${value#'"'}; done
  while [[ $value == *'"' ]]; do value=${value%'"'}; done
  while [[ $value == "'"* ]]; do value=${value#"'"}; done
  while [[ $value == *"'" ]]; do value=${value%"'"}; done
  printf '%s' "$value"
}

# SETTING_<key>: the EVAL_<KEY>= lines of the configuration's shell part; a
# later line of a key replaces an earlier one.
read_settings() {
  local file=$1 line entry name
  for entry in "${EVAL_KEYS[@]}"; do
    printf -v "SETTING_${entry%%:*}" '%s' ''
  done
  while IFS= read -r line || [[ -n $line ]]; do
    line=${line%$'\r'}
    line=${line#"${line%%[![:space:]]*}"}
    line=${line%"${line##*[![:space:]]}"}
    [[ $line == 'return 0' ]] && break
    for entry in "${EVAL_KEYS[@]}"; do
      name=${entry#*:}
      name=${name%%:*}
      [[ $line == "$name="* ]] && printf -v "SETTING_${entry%%:*}" '%s' "$(assignment_value "$line")"
    done
  done <"$file"
}

# The value of the evaluation input <key>: the command line's, else the
# workflow configuration's.
eval_input() {
  local entry option setting
  for entry in "${EVAL_KEYS[@]}"; do
    [[ ${entry%%:*} == "$1" ]] || continue
    option=${entry##*:}
    setting="SETTING_$1"
    printf '%s' "${!option:-${!setting:-}}"
    return 0
  done
  local variable=$2
  printf '%s' "${!variable:-}"
}

# STEPS: the double-quoted items of the first SUBSCRIPT_NAMES=( line.
read_steps() {
  local file=$1 line rest item
  STEPS=()
  while IFS= read -r line || [[ -n $line ]]; do
    line=${line%$'\r'}
    line=${line#"${line%%[![:space:]]*}"}
    line=${line%"${line##*[![:space:]]}"}
    [[ $line == 'return 0' ]] && break
    case $line in
      'SUBSCRIPT_NAMES=('*)
        rest=${line#'SUBSCRIPT_NAMES=('}
        rest=${rest%%')'*}
        while [[ $rest == *'"'*'"'* ]]; do
          rest=${rest#*'"'}
          item=${rest%%'"'*}
          rest=${rest#*'"'}
          [[ -n $item ]] && STEPS+=("$item")
        done
        return 0
        ;;
    esac
  done <"$file"
  return 1
}

step_a1_mars() {
  if [[ ${PLIXA_A1_MARS_COMPLETE:-} == 1 ]]; then
    log INFO "A1-MARS: all ${PLIXA_A1_MARS_FLAG_COUNT:-} retrievals are done; skipping"
    return 0
  fi
  log ERROR "A1-MARS: archive retrieval is not available on this machine"
  local var_id myvar netcdf_name grib unit levtype data_source description
  while IFS='|' read -r var_id myvar netcdf_name grib unit levtype data_source description; do
    [[ -n $var_id ]] &&
      log INFO "A1-MARS: variable $var_id: $myvar (NetCDF $netcdf_name, GRIB $grib, $levtype, $unit, $data_source) $description"
  done <<<"${PLIXA_A1_MARS_VAR_INFO:-}"
  local experiment request waiting=0
  for experiment in "${EXPERIMENTS[@]}"; do
    is_placeholder "$experiment" && continue
    for request in "$RESULTS/$experiment"/mars_request_*.req; do
      [[ -e $request ]] || continue
      log INFO "A1-MARS: request waiting: $request"
      waiting=$((waiting + 1))
    done
  done
  ((waiting)) || log WARNING "A1-MARS: no request files under $RESULTS"
  log ERROR "A1-MARS: retrieve the requests elsewhere and put the data under Results/<experiment>/;"
  log ERROR "A1-MARS: mark each retrieval done with Results/<experiment>/data_retrieved_<experiment>_${START_DATE//-/}-${END_DATE//-/}_<variable>.flag"
  return 1
}

# The variable names of the archive variables ("[levtype_]name,param" items
# separated by ";", as --myvar= gives them): the names joined by ";", the
# form of the evaluation task's "variable".
variable_names() {
  local item names=() items=()
  IFS=';' read -r -a items <<<"$1"
  for item in "${items[@]}"; do
    item=${item%%,*}
    [[ -n $item ]] && names+=("$item")
  done
  (IFS=';'; printf '%s' "${names[*]}")
}

# The evaluation task of this run (see plixa-py and the README's task file
# keys): one task object. The retrieved archive files lie under
# Results/<experiment>/, the evaluation writes into
# Results/<workflow>_<start>-<end>/.
evaluation_task() {
  local experiment real=() use_mod=true use_obs=true
  for experiment in "${EXPERIMENTS[@]}"; do
    is_placeholder "$experiment" || real+=("$experiment")
  done
  local experiments period variables mod_path obs_path station_file
  experiments=$(IFS=,; printf '%s' "${real[*]}")
  period="${START_DATE//-/}-${END_DATE//-/}"
  mod_path=$(eval_input mod_path)
  obs_path=$(eval_input obs_path)
  station_file=$(eval_input station_file)
  [[ ${PLIXA_MODE_OBS_ONLY:-} == 1 || ${#real[@]} -eq 0 ]] && use_mod=false
  [[ ${PLIXA_MODE_MOD_ONLY:-} == 1 || -z $obs_path ]] && use_obs=false
  if [[ -n ${PLIXA_CLI_MYVAR:-} ]]; then
    variables=$(variable_names "$PLIXA_CLI_MYVAR")
  elif [[ -n ${SETTING_variable:-} ]]; then
    variables=$SETTING_variable
  elif [[ ${PLIXA_VARIABLES:-from_workflow} != from_workflow ]]; then
    variables=${PLIXA_VARIABLES//, /;}
  fi
  local task
  task="{\"name\": $(json_string "${WORKFLOW}_$period")"
  task+=", \"experiments\": $(json_string "$experiments")"
  task+=", \"exp_labels\": $(json_string "${PLIXA_CLI_EXP_LABELS:-$experiments}")"
  task+=", \"start_date\": $(json_string "$START_DATE"), \"end_date\": $(json_string "$END_DATE")"
  task+=", \"output_base_name\": $(json_string "$RESULTS/${WORKFLOW}_$period/$WORKFLOW")"
  task+=", \"use_mod\": $use_mod, \"use_obs\": $use_obs"
  task+=", \"mod_path\": $(json_string "${mod_path:-$RESULTS}")"
  [[ -n $variables ]] && task+=", \"variable\": $(json_string "$variables")"
  if [[ -n $station_file ]]; then
    task+=", \"use_station_file\": true"
    task+=", \"station_file\": $(json_string "$station_file")"
  fi
  local key value
  for key in region:PLIXA_CLI_PLOT_REGIONS obs_path:PLIXA_CLI_OBS_PATH \
    obs_dataset_type:PLIXA_CLI_OBSERVATION network:PLIXA_CLI_ACTIVE_REGIONS \
    user:PLIXA_CLI_USER scripts:PLIXA_CLI_SCRIPTS; do
    value=$(eval_input "${key%%:*}" "${key#*:}")
    [[ -n $value ]] && task+=", \"${key%%:*}\": $(json_string "$value")"
  done
  task+=", \"workflow\": $(json_string "$WORKFLOW")"
  task+=", \"options\": $(json_array "${OPTIONS[@]}")}"
  printf '[%s]' "$task"
}

step_b1_eval() {
  local task_file="$RESULTS/plixa_task_${WORKFLOW}_${START_DATE//-/}-${END_DATE//-/}.json"
  write_file "$task_file" "$(evaluation_task)" || return 1
  log INFO "B1-EVAL: evaluation task written to $task_file"
  if ! command -v plixa-py >/dev/null 2>&1; then
    log ERROR "B1-EVAL: plixa-py not found on PATH: the evaluation command is not installed"
    return 127
  fi
  plixa-py "$task_file"
}

main() {
  [[ -n ${PLIXA_HOME:-} ]] || fail "PLIXA_HOME is not set: run the workflow through the plixa command"
  [[ -d $PLIXA_HOME ]] || fail "PLIXA_HOME is not a directory: $PLIXA_HOME"
  RESULTS="$PLIXA_HOME/Results"
  mkdir -p "$RESULTS" || fail "Cannot create $RESULTS"
  record_call "$@"

  read_arguments "$@"
  [[ -n $WORKFLOW ]] || fail "No workflow name after the end date"
  case $WORKFLOW in
    */* | *\\* | . | ..) fail "Refusing workflow name: $WORKFLOW" ;;
  esac
  local config="$PLIXA_HOME/config/workflows/plixa_$WORKFLOW.conf"
  [[ -f $config ]] || fail "Workflow configuration not found: $config"
  read_steps "$config" || fail "No SUBSCRIPT_NAMES=( line in $config"
  ((${#STEPS[@]})) || fail "The SUBSCRIPT_NAMES=( line of $config names no step"
  read_settings "$config"

  local step status
  for step in "${STEPS[@]}"; do
    log INFO "Workflow $WORKFLOW: step $step"
    case $step in
      A1-MARS) step_a1_mars ;;
      B1-EVAL) step_b1_eval ;;
      *) fail "Unknown workflow step: $step" 2 ;;
    esac
    status=$?
    if ((status != 0)); then
      log ERROR "Workflow $WORKFLOW: step $step failed with status $status"
      exit "$status"
    fi
  done
  log INFO "Workflow $WORKFLOW: all steps done"
}

main "$@"
