/*
 * Holds the fixed naming tables for observation networks and model files, and answers lookups by
 * data type. Small builder functions produce one row set per source; these become constants, and
 * the table at the end links each data type to a row set by pointer and to its own copy of the
 * coordinate names. A caller first finds the entry of its data type, then searches that entry's
 * rows for the user's variable name. Several data types share one row set, so an edit to a builder
 * changes all of them.
 */
#include "mapping_table.hpp"

namespace plixa::style {

// The loop reads rows_ because the parameter has been moved from by then. The index stores
// positions rather than pointers, so it stays valid when the object is copied or moved. emplace
// keeps the first row of a repeated key; a later one would show up in rows() but never in find().
VariableRows::VariableRows(std::vector<VariableRow> rows) : rows_(std::move(rows)) {
    for (size_t i = 0; i < rows_.size(); ++i) index_.emplace(rows_[i].key, i);
}

// Exact, case-sensitive match. The pointer leads into rows_ and lives only as long as this object,
// so callers must not free it or take it from a temporary.
const VariableRow* VariableRows::find(const std::string& key) const {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : &rows_[found->second];
}

namespace {

// The two escapes are the UTF-8 bytes of the sign. A hex escape swallows every hex digit that
// follows, which works here because g is not one; a unit starting with a letter from a to f would
// need the literal split.
const char* const kMicroGramN = "\xC2\xB5g N/m3";  // with the micro sign, as the network writes it

// The four EBAS optical families follow one naming rule per wavelength.
void add_family(std::vector<VariableRow>& rows, const char* key_prefix, const char* name_prefix,
                const char* unit, std::initializer_list<const char*> wavelengths) {
    // The nm suffix goes on the mapped name only: AOD_ with 500.5 gives the key AOD_500.5 and the
    // name aerosol_optical_depth_500.5nm. Wavelengths stay text, so they appear exactly as typed.
    for (const char* w : wavelengths)
        rows.push_back({std::string(key_prefix) + w, std::string(name_prefix) + w + "nm", unit});
}

// Several keys may lead to one name: SO4, SO4_as and SO42m all read the corrected sulphate
// density. Keys ending in _mf select mole fractions in nmol/mol, while plain O3, NO2 or SO2 select
// densities in ug/m3. Plain CO differs: it reads the mole fraction, just as CO_mf does.
VariableRows ebas_rows() {
    std::vector<VariableRow> rows = {
        {"PM1", "PM1_density", "ug/m3"},
        {"PM2.5", "PM2.5_density", "ug/m3"},
        {"PM10", "PM10_density", "ug/m3"},
        {"NO2", "nitrogen_dioxide_density", "ug/m3"},
        {"SO2", "sulphur_dioxide_density", "ug/m3"},
        {"SO4", "dry_aerosol_sulphate_corrected_density", "ug/m3"},
        {"SO4_as", "dry_aerosol_sulphate_corrected_density", "ug/m3"},
        {"SO42m", "dry_aerosol_sulphate_corrected_density", "ug/m3"},
        {"SO2_mf", "sulphur_dioxide_mole_fraction", "nmol/mol"},
        {"HNO3", "nitric_acid_density", "ug/m3"},
        {"NO3", "dry_aerosol_nitrate_density", "ug/m3"},
        {"NO3_as", "dry_aerosol_nitrate_density", "ug/m3"},
        {"NO3m", "dry_aerosol_nitrate_density", "ug/m3"},
        {"NH3", "ammonia_density", "ug/m3"},
        {"NH4", "dry_aerosol_ammonium_density", "ug/m3"},
        {"NH4_as", "dry_aerosol_ammonium_density", "ug/m3"},
        {"NH4p", "dry_aerosol_ammonium_density", "ug/m3"},
        {"NH3_mf", "ammonia_mole_fraction", "nmol/mol"},
        {"NO", "nitrogen_monoxide_density", "ug/m3"},
        {"NO_mf", "nitrogen_monoxide_mole_fraction", "nmol/mol"},
        {"NO2_mf", "nitrogen_dioxide_mole_fraction", "nmol/mol"},
        {"NOx", "NOx_as_nitrogen_density", "ug N/m3"},
        {"NOx_mf", "NOx_mole_fraction", "nmol/mol"},
        {"O3", "ozone_density", "ug/m3"},
        {"O3_mf", "ozone_mole_fraction", "nmol/mol"},
        {"CO_mf", "carbon_monoxide_mole_fraction", "nmol/mol"},
        {"CO", "carbon_monoxide_mole_fraction", "nmol/mol"},
        {"ethanal", "ethanal_density", "ug/m3"},
        {"ethanal_mf", "ethanal_mole_fraction", "nmol/mol"},
        {"methanol_mf", "methanol_mole_fraction", "nmol/mol"},
        {"ethene_mf", "ethene_mole_fraction", "nmol/mol"},
        {"ethyne_mf", "ethyne_mole_fraction", "nmol/mol"},
        {"propene_mf", "propene_mole_fraction", "nmol/mol"},
        {"CCl4_mf", "carbon_tetrachloride_mole_fraction", "nmol/mol"},
        {"CH3Cl_mf", "chloromethane_mole_fraction", "nmol/mol"},
        {"CH2Br2_mf", "dibromomethane_mole_fraction", "nmol/mol"},
        {"CH2Cl2_mf", "dichloromethane_mole_fraction", "nmol/mol"},
        {"CHCl3_mf", "trichloromethane_mole_fraction", "nmol/mol"},
        {"HONO", "nitrous_acid_density", "ug/m3"},
        {"benzene", "benzene_density", "ug/m3"},
        {"benzene_mf", "benzene_mole_fraction", "nmol/mol"},
        {"ethane_mf", "ethane_mole_fraction", "nmol/mol"},
        {"propane_mf", "propane_mole_fraction", "nmol/mol"},
        {"ethylbenzene", "ethylbenzene_density", "ug/m3"},
        {"ethylbenzene_mf", "ethylbenzene_mole_fraction", "nmol/mol"},
        {"m-p-xylene", "m-p-xylene_density", "ug/m3"},
        {"m-p-xylene_mf", "m-p-xylene_mole_fraction", "nmol/mol"},
        {"o-xylene", "o-xylene_density", "ug/m3"},
        {"o-xylene_mf", "o-xylene_mole_fraction", "nmol/mol"},
        {"toluene", "toluene_density", "ug/m3"},
        {"toluene_mf", "toluene_mole_fraction", "nmol/mol"},
        {"carbon_dioxide_mf", "carbon_dioxide_mole_fraction", "nmol/mol"},
        {"methane_mf", "methane_mole_fraction", "nmol/mol"},
        {"hydrogen_mf", "hydrogen_mole_fraction", "nmol/mol"},
        {"nitrous_oxide_mf", "nitrous_oxide_mole_fraction", "nmol/mol"},
        {"Dry_NA_NumConc", "dry_aerosol_number_concentration", "1/cm3"},
        {"Dry_Nitrate", "dry_aerosol_nitrate_density", "ug/m3"},
        {"Dry_Nitrate_N", "dry_aerosol_nitrate_as_nitrogen_density", "ug N/m3"},
        {"Dry_Ammonium", "dry_aerosol_ammonium_density", "ug/m3"},
        {"Dry_Chloride", "dry_aerosol_chloride_density", "ug/m3"},
        {"Dry_Calcium", "dry_aerosol_calcium_density", "ug/m3"},
        {"Dry_Sodium", "dry_aerosol_sodium_density", "ug/m3"},
        {"Dry_Iron", "dry_aerosol_iron_density", "ug/m3"},
        {"Dry_Sulphate_Corrected", "dry_aerosol_sulphate_corrected_density", "ug/m3"},
        {"Dry_Sulphate_Corrected_S", "dry_aerosol_sulphate_corrected_as_sulphur_density",
         "ug S/m3"},
        {"Dry_Total_Sulphate_S", "dry_aerosol_total_sulphate_as_sulphur_density", "ug S/m3"},
        {"PM2.5_Nitrate", "PM2.5_nitrate_density", "ug/m3"},
        {"PM2.5_Nitrate_N", "PM2.5_nitrate_as_nitrogen_density", "ug N/m3"},
        {"PM2.5_Sodium", "PM2.5_sodium_density", "ug/m3"},
        {"PM2.5_Calcium", "PM2.5_calcium_density", "ug/m3"},
        {"PM2.5_Ammonium", "PM2.5_ammonium_density", "ug/m3"},
        {"PM2.5_Chloride", "PM2.5_chloride_density", "ug/m3"},
        {"PM2.5_Total_Sulphate", "PM2.5_total_sulphate_density", "ug/m3"},
        {"PM2.5_Total_Sulphate_S", "PM2.5_total_sulphate_as_sulphur_density", "ug S/m3"},
        {"PM2.5_Sulphate_Corrected", "PM2.5_sulphate_corrected_density", "ug/m3"},
        {"PM2.5_Sulphate_Corrected_S", "PM2.5_sulphate_corrected_as_sulphur_density", "ug S/m3"},
        {"PM2.5_EC", "PM2.5_elemental_carbon_as_carbon_density", "ug C/m3"},
        {"PM2.5_OC", "PM2.5_organic_carbon_as_carbon_density", "ug C/m3"},
        {"PM2.5_TC", "PM2.5_total_carbon_as_carbon_density", "ug C/m3"},
        {"PM10_Nitrate", "PM10_nitrate_density", "ug/m3"},
        {"PM10_Nitrate_N", "PM10_nitrate_as_nitrogen_density", "ug N/m3"},
        {"PM10_Sodium", "PM10_sodium_density", "ug/m3"},
        {"PM10_Calcium", "PM10_calcium_density", "ug/m3"},
        {"PM10_Ammonium", "PM10_ammonium_density", "ug/m3"},
        {"PM10_Chloride", "PM10_chloride_density", "ug/m3"},
        {"PM10_Lead", "PM10_lead_density", "ug/m3"},
        {"PM10_Iron", "PM10_iron_density", "ug/m3"},
        {"PM10_Manganese", "PM10_manganese_density", "ug/m3"},
        {"PM10_Total_Sulphate", "PM10_total_sulphate_density", "ug/m3"},
        {"PM10_Total_Sulphate_S", "PM10_total_sulphate_as_sulphur_density", "ug S/m3"},
        {"PM10_Sulphate_Corrected", "PM10_sulphate_corrected_density", "ug/m3"},
        {"PM10_Sulphate_Corrected_S", "PM10_sulphate_corrected_as_sulphur_density", "ug S/m3"},
        {"PM10_EC", "PM10_elemental_carbon_as_carbon_density", "ug C/m3"},
        {"PM10_OC", "PM10_organic_carbon_as_carbon_density", "ug C/m3"},
        {"PM10_TC", "PM10_total_carbon_as_carbon_density", "ug C/m3"},
        {"Pressure", "pressure", "hPa"},
        {"Temperature", "temperature", "K"},
    };
    // Neighbouring wavelengths are separate variables and nothing is rounded: AOD_500.5 is found,
    // AOD_500 is not.
    add_family(rows, "AOD_", "aerosol_optical_depth_", "",
               {"368",   "367.6", "367.7", "367.8", "368.3", "380",   "400", "411.4",
                "411.9", "412",   "412.4", "500.5", "500.6", "500.9", "501", "501.4",
                "675",   "812",   "861.6", "862",   "862.2", "862.5", "863", "868"});
    add_family(rows, "Scatt_", "aerosol_light_scattering_coefficient_", "1/Mm",
               {"450", "550", "525", "635", "700"});
    add_family(rows, "Backscatt_", "aerosol_light_backscattering_coefficient_", "1/Mm", {"700"});
    add_family(rows, "Abs_", "aerosol_absorption_coefficient_", "1/Mm",
               {"370", "450", "467", "470", "520", "528", "590", "637", "652", "660", "670", "880",
                "950", "522"});
    return VariableRows(std::move(rows));
}

// Shared by airbase, airbase_ineris, china_gsv and china_aq, so a change for one of them needs a
// row set of its own.
VariableRows criteria_pollutant_rows() {
    return VariableRows({
        {"PM2.5", "PM2.5", "ug/m3"},
        {"PM10", "PM10", "ug/m3"},
        {"O3", "O3", "ug/m3"},
        {"NO2", "NO2", "ug/m3"},
        {"SO2", "SO2", "ug/m3"},
        {"CO", "CO", "ug/m3"},
    });
}

// Units differ from other sources under the same key, so take them from the row found: O3 is in
// ppb here but in ug/m3 for EBAS, and Temperature is in C rather than K. Pressure in millibar has
// the same numbers as hPa. Key spelling differs too: NOX here, NOx for EBAS.
VariableRows airnow_rows() {
    return VariableRows({
        {"Pressure", "BARPR", "millibar"},
        {"BC", "BC", "ug/m3"},
        {"CO", "CO", "ppm"},
        {"NO", "NO", "ppb"},
        {"NO2", "NO2", "ppb"},
        {"NO2Y", "NO2Y", "ppb"},
        {"NOX", "NOX", "ppb"},
        {"NOY", "NOY", "ppb"},
        {"O3", "OZONE", "ppb"},
        {"PM10", "PM10", "ug/m3"},
        {"PM2.5", "PM2.5", "ug/m3"},
        {"Precipitation", "PRECIP", "mm"},
        {"RH", "RHUM", "%"},
        {"SO2", "SO2", "ppb"},
        {"SolarRadiation", "SRAD", "W/m2"},
        {"Temperature", "TEMP", "C"},
        {"UV_Aethalometer", "UV-AETH", "ug/m3"},
        {"WindDirection", "WD", "degrees"},
        {"WindSpeed", "WS", "m/s"},
    });
}

// The _as keys read the same column as the plain ones, since the table has a single concentration
// column for each of these species.
VariableRows castnet_rows() {
    return VariableRows({
        {"SO2", "SO2_CONC", "ug/m3"},
        {"SO4", "SO4_CONC", "ug/m3"},
        {"SO4_as", "SO4_CONC", "ug/m3"},
        {"NO3", "NO3_CONC", "ug/m3"},
        {"NO3_as", "NO3_CONC", "ug/m3"},
        {"HNO3", "HNO3_CONC", "ug/m3"},
        {"TNO3", "TNO3_CONC", "ug/m3"},
        {"NH4", "NH4_CONC", "ug/m3"},
        {"NH4_as", "NH4_CONC", "ug/m3"},
        {"Ca", "CA_CONC", "ug/m3"},
        {"Na", "NA_CONC", "ug/m3"},
        {"Mg", "MG_CONC", "ug/m3"},
        {"K", "K_CONC", "ug/m3"},
        {"Cl", "CL_CONC", "ug/m3"},
    });
}

VariableRows amon_rows() { return VariableRows({{"NH3", "CONC", "ug/m3"}}); }

// Concentrations count only the nitrogen mass, unlike the ug/m3 rows of CASTNET and AMoN. An NH3
// value of 1 here stands for about 1.2 ug of NH3 per cubic metre (17/14), so values under the same
// key cannot be compared without conversion. The D_ and B_ keys read the DDEP_ and BDEP_ columns,
// which are yearly amounts per hectare.
VariableRows nndmn_rows() {
    return VariableRows({
        {"NH3", "Con_NH3", kMicroGramN},
        {"NO2", "Con_NO2", kMicroGramN},
        {"HNO3", "Con_HNO3", kMicroGramN},
        {"NH4", "Con_pNH4", kMicroGramN},
        {"NH4_as", "Con_pNH4", kMicroGramN},
        {"NO3", "Con_pNO3", kMicroGramN},
        {"NO3_as", "Con_pNO3", kMicroGramN},
        {"D_NH3", "DDEP_NH3", "kg N/ha/yr"},
        {"D_NO2", "DDEP_NO2", "kg N/ha/yr"},
        {"D_HNO3", "DDEP_HNO3", "kg N/ha/yr"},
        {"D_NH4", "DDEP_pNH4", "kg N/ha/yr"},
        {"D_NO3", "DDEP_pNO3", "kg N/ha/yr"},
        {"B_NH4", "BDEP_NH4", "kg N/ha/yr"},
        {"B_NO3", "BDEP_NO3", "kg N/ha/yr"},
        {"Precip", "Precip", "mm/month"},
    });
}

// Keys equal the names inside the data except for NO3. The groups exist only to share a unit, so a
// variable with another unit needs its own line.
VariableRows gridded_model_rows() {
    std::vector<VariableRow> rows;
    for (const char* name : {"PM2.5", "PM10", "PM1"}) rows.push_back({name, name, "kg/m3"});
    rows.push_back({"N", "N", "ug/m3"});
    for (const char* name : {"N_ks", "N_as", "N_cs"}) rows.push_back({name, name, "N/m3"});
    for (const char* name :
         {"SO4", "SO4_ks", "SO4_as", "SO4_cs", "NH3", "NH4", "NH4_ks", "NH4_as", "NH4_cs", "NO3_ks",
          "NO3_as", "NO3_cs", "NO3a", "NO3b", "HNO3", "NO2", "SO2", "CO", "O3"})
        rows.push_back({name, name, "kg/kg"});
    // Plain NO3 reads NO3a alone; NO3b is not added to it and must be asked for by its own key.
    rows.push_back({"NO3", "NO3a", "kg/kg"});
    rows.push_back({"T2m", "T2m", "K"});
    return VariableRows(std::move(rows));
}

// The names cannot be derived by lowercasing the key: O3 is go3, PM2.5 is pm2p5 and T is t_ml137.
VariableRows station_model_rows() {
    return VariableRows({
        {"T", "t_ml137", "K"},
        {"LNSP", "lnsp", "~"},
        {"PM2.5", "pm2p5", "kg/m3"},
        {"PM10", "pm10", "kg/m3"},
        {"NO2", "no2", "kg/kg"},
        {"SO2", "so2", "kg/kg"},
        {"CO", "co", "kg/kg"},
        {"HCHO", "hcho", "kg/kg"},
        {"O3", "go3", "kg/kg"},
        {"NO", "no", "kg/kg"},
    });
}

// The table below keeps the addresses of these constants, so they must stay objects that live as
// long as the library.
const VariableRows kEbasRows = ebas_rows();
const VariableRows kCriteriaPollutantRows = criteria_pollutant_rows();
const VariableRows kAirnowRows = airnow_rows();
const VariableRows kCastnetRows = castnet_rows();
const VariableRows kAmonRows = amon_rows();
const VariableRows kNndmnRows = nndmn_rows();
const VariableRows kGriddedModelRows = gridded_model_rows();
const VariableRows kStationModelRows = station_model_rows();

// Copied into entries while the table is being built, so it must be defined above the table. The
// level role holds the literal word unknown, not an empty value.
const CoordinateNames kNetworkCoords = {
    {"time", "time"}, {"lat", "latitude"}, {"lon", "longitude"}, {"lev", "unknown"}};

// CASTNET and AMoN differ only in the time column, DATEON against startDate. NNDMN has a list of
// its own because it names a site_name column and has neither level nor elevation.
CoordinateNames deposition_network_coords(const char* time_column) {
    return {{"lat", "LATITUDE"},        {"lon", "LONGITUDE"},   {"lev", "unknown"},
            {"elevation", "ELEVATION"}, {"site_id", "SITE_ID"}, {"time", time_column}};
}

// Fractions of a day carry the time of day: 36 hours after the start is 1.5.
const char* const kDaysSince1980 = "days since 1980-01-01 00:00:00";

// Stores the address of its argument, so pass one of the constants above; a temporary would leave
// a dangling pointer. The three time fields stay unset, unlike in the CASTNET, AMoN and NNDMN
// entries, which set format, units and calendar together.
MappingEntry network(const VariableRows& rows) {
    return MappingEntry{&rows,        false,        false,       kNetworkCoords,
                        std::nullopt, std::nullopt, std::nullopt};
}

// Built while the library loads, before any thread can ask; never changed.
const std::unordered_map<std::string, MappingEntry> kTable = {
    {"ebas", network(kEbasRows)},
    {"ebas_hourly", network(kEbasRows)},
    {"ebas_daily", network(kEbasRows)},
    {"airbase", network(kCriteriaPollutantRows)},
    {"airbase_ineris", network(kCriteriaPollutantRows)},
    {"airnow", network(kAirnowRows)},
    {"china_gsv", network(kCriteriaPollutantRows)},
    {"china_aq", network(kCriteriaPollutantRows)},
    {"castnet",
     {&kCastnetRows, false, false, deposition_network_coords("DATEON"), "%m/%d/%Y %H:%M:%S",
      kDaysSince1980, "standard"}},
    {"AMoN",
     {&kAmonRows, false, false, deposition_network_coords("startDate"), "%Y-%m-%d %H:%M",
      kDaysSince1980, "standard"}},
    {"NNDMN",
     {&kNndmnRows,
      false,
      false,
      {{"lat", "LATITUDE"},
       {"lon", "LONGITUDE"},
       {"site_id", "SITE_ID"},
       {"site_name", "SITE_NAME"},
       {"time", "Date"}},
      "%Y-%m-%d",
      kDaysSince1980,
      "standard"}},
    {"mod", {&kGriddedModelRows, true, true, {}, std::nullopt, std::nullopt, std::nullopt}},
    {"mod_tavg", {&kGriddedModelRows, true, true, {}, std::nullopt, std::nullopt, std::nullopt}},
    {"mod_ver0d",
     {&kStationModelRows,
      true,
      false,
      {{"site_id", "site_ids"},
       {"lat", "site_lats"},
       {"lon", "site_lons"},
       {"lev", "sfc"},
       {"step", "steps"},
       {"time", "time"}},
      std::nullopt,
      std::nullopt,
      std::nullopt}},
};

}  // namespace

// The entry belongs to the static table and must not be freed. ebas is found, EBAS gives null. For
// mod and mod_tavg the coordinate list is empty and coords_from_caller is true, so the caller has
// to supply the coordinates; mod_ver0d takes only the level type from the caller and lists its own
// coordinates.
const MappingEntry* find_mapping_entry(const std::string& data_type) {
    auto found = kTable.find(data_type);
    return found == kTable.end() ? nullptr : &found->second;
}

}  // namespace plixa::style
