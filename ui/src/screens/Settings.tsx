// The settings panel: account, install directory, automatic updates, version.
import { type MouseEvent, useEffect, useRef, useState } from 'react';
import { launcherVersion } from '../api/launcher';
import { autoUpdateEnabled, saveSettings, storedInstallDir } from '../logic/settings';

interface Props {
  username: string;
  onClose(): void;
}

function useLauncherVersion(): string {
  const [version, setVersion] = useState('');
  useEffect(() => {
    let live = true;
    launcherVersion().then(
      (answer) => {
        if (live && typeof answer === 'string') setVersion(answer);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return version;
}

export function Settings({ username, onClose }: Props) {
  // Read afresh each time the panel opens; the panel is mounted only while open.
  const [directory, setDirectory] = useState(storedInstallDir);
  const [autoUpdate, setAutoUpdate] = useState(autoUpdateEnabled);
  const version = useLauncherVersion();
  // A press counts on the backdrop only when it also began there, so a drag
  // out of the directory field does not close the panel.
  const pressBegan = useRef<EventTarget | null>(null);

  const onBackdropDown = (event: MouseEvent) => {
    pressBegan.current = event.target;
  };
  const onBackdropClick = (event: MouseEvent) => {
    const began = pressBegan.current;
    pressBegan.current = null;
    if (event.target !== event.currentTarget) return;
    if (began !== null && began !== event.currentTarget) return;
    onClose();
  };
  const save = () => {
    saveSettings(directory, autoUpdate);
    onClose();
  };

  return (
    <div className="settings-backdrop" data-testid="settings-backdrop" onMouseDown={onBackdropDown} onClick={onBackdropClick}>
      <div className="settings-panel" role="dialog" aria-modal="true" aria-labelledby="settings-title">
        <div className="settings-header">
          <h2 id="settings-title">Settings</h2>
          <button type="button" className="settings-close" onClick={onClose}>
            ✕
          </button>
        </div>
        <section className="settings-section">
          <h3 className="settings-section-title">Account</h3>
          <p className="settings-account">{username}</p>
        </section>
        <section className="settings-section">
          <h3 className="settings-section-title">Game</h3>
          <div className="field">
            <label htmlFor="install-dir">Install directory</label>
            <input
              id="install-dir"
              type="text"
              value={directory}
              placeholder="Default (alongside launcher)"
              spellCheck={false}
              onChange={(e) => setDirectory(e.target.value)}
            />
            <p className="settings-hint">Leave blank to install alongside the launcher.</p>
          </div>
          <div className="settings-toggle-row">
            <div>
              <div className="settings-toggle-label">
                <span id="auto-update-label">Auto-update</span>
                {version !== '' && <span className="version-badge">v{version}</span>}
              </div>
              <p className="settings-hint">Automatically download and apply updates on launch.</p>
            </div>
            <button
              type="button"
              role="switch"
              aria-checked={autoUpdate}
              aria-labelledby="auto-update-label"
              className="switch"
              onClick={() => setAutoUpdate((on) => !on)}
            >
              <span className="switch-knob" />
            </button>
          </div>
        </section>
        <div className="settings-actions">
          <button type="button" className="btn-secondary" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={save}>
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
