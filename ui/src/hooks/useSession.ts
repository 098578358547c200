// The signed-in session for the life of the page: restore at start, sign-in
// completion and sign-out.
import { useCallback, useEffect, useRef, useState } from 'react';
import { deleteToken, loadToken, logout, storeToken, validateSession } from '../api/commands';
import type { SessionResult } from '../api/types';
import { createSerialQueue } from '../logic/serialQueue';

export interface SessionState {
  session: SessionResult | null;
  loading: boolean;
  signIn(record: SessionResult): void;
  signOut(): void;
}

const ignore = () => undefined;

async function restoreSession(
  removeStored: () => void,
): Promise<SessionResult | null> {
  let stored: SessionResult | null;
  try {
    stored = await loadToken();
  } catch (error) {
    console.error('[auth] load_token failed:', error);
    return null;
  }
  if (!stored) return null;
  try {
    await validateSession(stored.token);
    return stored;
  } catch (error) {
    console.error('[auth] validate_session failed:', error);
    removeStored();
    return null;
  }
}

export function useSession(): SessionState {
  const [session, setSession] = useState<SessionResult | null>(null);
  const [loading, setLoading] = useState(true);
  const current = useRef<SessionResult | null>(null);
  current.current = session;
  // Store and delete of the credential run in call order, one at a time.
  const [credentials] = useState(createSerialQueue);

  useEffect(() => {
    let live = true;
    const removeStored = () => void credentials.run(deleteToken).catch(ignore);
    void restoreSession(removeStored).then((restored) => {
      if (!live) return;
      setSession(restored);
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, [credentials]);

  const signIn = useCallback(
    (record: SessionResult) => {
      credentials
        .run(() => storeToken(record.token, record.username))
        .catch((error) => console.error('[auth] store_token failed:', error));
      setSession(record);
    },
    [credentials],
  );

  const signOut = useCallback(() => {
    logout(current.current?.token ?? '').catch(ignore);
    credentials.run(deleteToken).catch(ignore);
    current.current = null;
    setSession(null);
  }, [credentials]);

  return { session, loading, signIn, signOut };
}
