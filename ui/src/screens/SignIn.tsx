import { type FormEvent, useState } from 'react';
import { login } from '../api/commands';
import type { SessionResult } from '../api/types';

export function SignIn({ onSignedIn }: { onSignedIn(record: SessionResult): void }) {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  // Reached only when the web view's own e-mail check has passed.
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setError('');
    setBusy(true);
    try {
      const record = await login(email, password);
      setBusy(false);
      onSignedIn(record);
    } catch (failure) {
      setError(typeof failure === 'string' ? failure : 'Sign in failed.');
      setBusy(false);
    }
  };

  return (
    <div className="signin">
      <form className="signin-card" onSubmit={submit}>
        <h1 className="signin-title">Orlix</h1>
        <p className="signin-subtitle">Sign in to continue</p>
        <div className="field">
          <label htmlFor="email">Email</label>
          <input
            id="email"
            type="email"
            autoComplete="email"
            autoFocus
            value={email}
            disabled={busy}
            onChange={(e) => setEmail(e.target.value)}
          />
        </div>
        <div className="field">
          <label htmlFor="password">Password</label>
          <input
            id="password"
            type="password"
            autoComplete="current-password"
            value={password}
            disabled={busy}
            onChange={(e) => setPassword(e.target.value)}
          />
        </div>
        {error !== '' && (
          <p className="signin-error" role="alert">
            {error}
          </p>
        )}
        <button type="submit" className="btn-primary signin-submit" disabled={busy}>
          {busy ? 'Signing in…' : 'Sign In'}
        </button>
        <p className="signin-register">
          Don't have an account?{' '}
          <a href="#" onClick={(e) => e.preventDefault()}>
            Register on our website
          </a>
        </p>
      </form>
    </div>
  );
}
