import { type FormEvent, type InputHTMLAttributes, useState } from 'react';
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
        <Field
          id="email"
          label="Email"
          type="email"
          autoComplete="email"
          autoFocus
          value={email}
          disabled={busy}
          onChange={setEmail}
        />
        <Field
          id="password"
          label="Password"
          type="password"
          autoComplete="current-password"
          value={password}
          disabled={busy}
          onChange={setPassword}
        />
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

type FieldProps = Pick<InputHTMLAttributes<HTMLInputElement>, 'type' | 'autoComplete' | 'autoFocus' | 'disabled'> & {
  id: string;
  label: string;
  value: string;
  onChange(value: string): void;
};

// One labelled input of the form.
function Field({ id, label, value, onChange, ...input }: FieldProps) {
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      <input id={id} {...input} value={value} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}
