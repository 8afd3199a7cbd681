// Set-up states as the host answers them.
export const DEFAULT_DIR = 'C:\\Users\\Ann\\AppData\\Local\\Vorlane';

export function setupState(existing = null) {
  return { mode: 'install', version: '0.8.0', default_dir: DEFAULT_DIR, existing_install: existing, payload_size_bytes: 37913600 };
}

export const FRESH = setupState(null);
export const INSTALLED = setupState({ install_dir: 'D:\\Tools\\Vorlane', version: '0.7.9' });

export function answering(state, more = {}) {
  return { answers: { get_setup_state: { value: state }, ...more } };
}
