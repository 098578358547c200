// The home screen's game status: the version check, download runs and their
// progress events, automatic updates and the game launch.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  UPDATE_PROGRESS_EVENT,
  checkVersion,
  downloadUpdate,
  getDefaultInstallDir,
  launchGame,
} from '../api/commands';
import type { UpdateProgress } from '../api/types';
import { listen } from '../ipc';
import {
  type GameAction,
  type GameStatus,
  initialGameStatus,
  pressStartsDownload,
  reduceGameStatus,
} from '../logic/gameStatus';
import { autoUpdateEnabled, storedInstallDir } from '../logic/settings';
import { Draw, useFrameDrawnState } from './useFrameDrawnState';

/** Looked up afresh for every operation so a saved directory applies at once. */
async function installDir(): Promise<string> {
  const stored = storedInstallDir();
  return stored !== '' ? stored : getDefaultInstallDir();
}

function failureText(error: unknown): string {
  return typeof error === 'string' ? error : String(error);
}

enum AutoStart {
  Allowed,
  Held,
}

export interface GameControl {
  status: GameStatus;
  launchError: string | null;
  press(): void;
}

export function useGameStatus(sessionToken: string): GameControl {
  const { drawn, current, set } = useFrameDrawnState<GameStatus>(initialGameStatus);
  const [launchError, setLaunchError] = useState<string | null>(null);
  const live = useRef(true);
  const handlers = useRef<{ startDownload(): void; recheckQuietly(): void } | null>(null);

  const dispatch = useCallback(
    (action: GameAction, draw: Draw = Draw.Now, autoStart: AutoStart = AutoStart.Allowed) => {
      if (!live.current) return;
      const before = current();
      const after = reduceGameStatus(before, action);
      set(after, draw);
      const becameAvailable = before.phase !== 'update_available' && after.phase === 'update_available';
      if (becameAvailable && autoStart === AutoStart.Allowed && autoUpdateEnabled()) {
        handlers.current?.startDownload();
      }
      if (action.type === 'progress' && action.event.phase === 'done') {
        handlers.current?.recheckQuietly();
      }
    },
    [current, set],
  );

  // Set between a start and its phase change, so a quick second press or an
  // automatic start cannot begin a second run on the same directory.
  const starting = useRef(false);
  // The installed version when the last run began, to tell a run that moved
  // the installation on from one that left it where it was.
  const runStartedAt = useRef<string | null>(null);

  const startDownload = useCallback(async () => {
    if (starting.current) return;
    starting.current = true;
    try {
      const dir = await installDir();
      runStartedAt.current = current().localVersion;
      dispatch({ type: 'download_started' });
      starting.current = false;
      await downloadUpdate(dir);
    } catch (error) {
      starting.current = false;
      dispatch({ type: 'download_failed', message: failureText(error) });
    }
  }, [dispatch, current]);

  // A run that installs a base archive may stop below the newest version even
  // though "done" reads as up to date; ask once more and take the answer. A run
  // that left the installed version where it was is not repeated by itself, so
  // a catalogue that cannot be followed does not download in an endless loop.
  const recheckQuietly = useCallback(async () => {
    try {
      const result = await checkVersion(await installDir());
      if (current().phase !== 'up_to_date') return;
      const movedOn = result.local_version !== runStartedAt.current;
      dispatch({ type: 'checked', result }, Draw.Now, movedOn ? AutoStart.Allowed : AutoStart.Held);
    } catch {
      // Keep what "done" said.
    }
  }, [dispatch, current]);

  // Play-control commands (download runs and launches) the backend has not
  // answered yet. A press does nothing while one is out: two clicks can land
  // before React redraws the button, so this cannot wait for drawn state.
  const unanswered = useRef(0);
  const untilAnswered = useCallback(async (command: () => Promise<void>) => {
    unanswered.current += 1;
    try {
      await command();
    } finally {
      unanswered.current -= 1;
    }
  }, []);

  const launch = useCallback(async () => {
    try {
      await launchGame(await installDir(), sessionToken);
    } catch (error) {
      if (live.current) setLaunchError(failureText(error));
    }
  }, [sessionToken]);

  handlers.current = {
    startDownload: () => void untilAnswered(startDownload),
    recheckQuietly: () => void recheckQuietly(),
  };

  useEffect(() => {
    live.current = true;
    let unlisten: (() => void) | null = null;
    const onEvent = (event: UpdateProgress) => dispatch({ type: 'progress', event }, Draw.NextFrame);
    const subscribed = listen<UpdateProgress>(UPDATE_PROGRESS_EVENT, onEvent).then(
      (stop) => {
        if (live.current) unlisten = stop;
        else stop();
      },
      () => undefined,
    );
    void subscribed.then(async () => {
      try {
        const result = await checkVersion(await installDir());
        dispatch({ type: 'checked', result });
      } catch {
        dispatch({ type: 'check_failed' });
      }
    });
    return () => {
      live.current = false;
      unlisten?.();
    };
  }, [dispatch]);

  const press = useCallback(() => {
    if (unanswered.current > 0) return;
    setLaunchError(null);
    const phase = current().phase;
    if (pressStartsDownload(phase)) void untilAnswered(startDownload);
    else if (phase === 'up_to_date') void untilAnswered(launch);
  }, [untilAnswered, startDownload, launch, current]);

  return { status: drawn, launchError, press };
}
