"""Synthetic GHOST standards files for the tests (no GHOST package is
installed here): a small processing_modules/GHOST_standards.py laid out as the
real one is, a Python dictionary literal keyed by species name."""

STANDARDS = '''"""GHOST standard parameters (synthetic, for tests)."""
import numpy as np

standard_parameters = {
    'O3': {'long_parameter_name': 'ozone', 'matrix': 'gas', 'standard_units': 'nmol mol-1',
           'ebas_parameter_name': ['ozone', 'O3_total'], 'aqs_code': '44201',
           'airbase_name': 'O3', 'extreme_lower_limit': 0.0, 'extreme_upper_limit': 1e-3},
    'NO2': {'long_parameter_name': 'nitrogen dioxide, total', 'matrix': 'gas',
            'standard_units': 'nmol mol-1', 'ebas_parameter_name': 'nitrogen_dioxide',
            'castnet_parameter_name': 'NO2', 'naps_code': 42602},
    'PM2.5': {'long_parameter_name': 'PM2.5 mass', 'matrix': 'pm2.5', 'standard_units': 'ug m-3',
              'ebas_parameter_name': 'pm25_mass', 'uk_air_name': 'PM2.5'},
    'SO4--': {'long_parameter_name': 'sulphate', 'matrix': 'pm10',
              'standard_units': ['ug m-3', 'ug S m-3'], 'ebas_parameter_name': 'sulphate_total',
              'japan_nies_code': ['', 'SO4']},
    'PM10_NO3-': {'long_parameter_name': 'PM10 nitrate', 'matrix': 'pm10',
                  'ebas_parameter_name': 'nitrate'}
}
'''


def write_ghost_software(root, standards=STANDARDS):
    """A GHOST software directory under `root` holding `standards`; returns it."""
    folder = root / "processing_modules"
    folder.mkdir(parents=True, exist_ok=True)
    data = standards if isinstance(standards, bytes) else standards.encode("utf-8")
    (folder / "GHOST_standards.py").write_bytes(data)
    return root
