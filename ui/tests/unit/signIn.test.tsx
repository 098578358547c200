// The sign-in screen on its own, with the root's completion as a spy.
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { SignIn } from '../../src/screens/SignIn';
import { FakeBridge, deferred } from '../support/fakeBridge';

function renderSignIn(login: (args: Record<string, unknown>) => unknown) {
  const bridge = new FakeBridge().on('login', login).install();
  const onSignedIn = vi.fn();
  render(<SignIn onSignedIn={onSignedIn} />);
  const email = screen.getByLabelText('Email') as HTMLInputElement;
  const password = screen.getByLabelText('Password') as HTMLInputElement;
  return { bridge, onSignedIn, email, password, user: userEvent.setup() };
}

describe('sign-in screen', () => {
  it('shows its texts and focuses the e-mail field', () => {
    const { email, password } = renderSignIn(() => null);

    expect(screen.getByRole('heading', { name: 'Orlix' })).toBeTruthy();
    expect(screen.getByText('Sign in to continue')).toBeTruthy();
    expect(document.activeElement).toBe(email);
    expect([email.type, email.id, email.autocomplete, email.required]).toEqual(['email', 'email', 'email', false]);
    expect([password.type, password.id, password.autocomplete]).toEqual(['password', 'password', 'current-password']);
    expect(screen.getByText(/Don't have an account\?/).textContent).toBe("Don't have an account? Register on our website");
  });

  it('lets empty fields reach login and shows its failure under the password field', async () => {
    const { bridge, user, onSignedIn } = renderSignIn(() => Promise.reject('Email and password are required.'));
    await user.click(screen.getByRole('button', { name: 'Sign In' }));

    const error = await screen.findByText('Email and password are required.');
    expect(bridge.callsOf('login')).toEqual([{ args: { email: '', password: '' } }]);
    expect(onSignedIn).not.toHaveBeenCalled();
    const password = screen.getByLabelText('Password').closest('.field')!;
    expect(password.compareDocumentPosition(error) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it('blocks a malformed e-mail before login', async () => {
    const { bridge, email, user } = renderSignIn(() => null);
    await user.type(email, 'player');
    await user.click(screen.getByRole('button', { name: 'Sign In' }));

    expect(email.validity.typeMismatch).toBe(true);
    expect(bridge.callsOf('login')).toEqual([]);
    expect(screen.getByRole('button', { name: 'Sign In' })).toBeTruthy();
  });

  it('disables both fields and the button while busy, then hands the record over', async () => {
    const answer = deferred<unknown>();
    const { bridge, email, password, user, onSignedIn } = renderSignIn(() => answer.promise);
    await user.type(email, 'player@example.com');
    await user.type(password, 'pass word ');
    await user.keyboard('{Enter}');

    const busy = screen.getByRole('button', { name: 'Signing in…' }) as HTMLButtonElement;
    expect([email.disabled, password.disabled, busy.disabled]).toEqual([true, true, true]);
    expect(bridge.callsOf('login')).toEqual([{ args: { email: 'player@example.com', password: 'pass word ' } }]);

    answer.resolve({ token: 'tok', username: 'player@example.com' });
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledWith({ token: 'tok', username: 'player@example.com' }));
  });

  it('keeps the error and the fields until the next submit clears the error', async () => {
    const answers = [deferred<unknown>(), deferred<unknown>()];
    let call = 0;
    const { email, password, user } = renderSignIn(() => answers[call++].promise);
    await user.type(email, 'a@b.co');
    await user.type(password, 'wrong');
    await user.click(screen.getByRole('button', { name: 'Sign In' }));
    answers[0].reject('Invalid email or password.');
    await screen.findByText('Invalid email or password.');

    await user.type(password, '!');
    expect(screen.getByText('Invalid email or password.')).toBeTruthy();
    expect([email.value, password.value, email.disabled]).toEqual(['a@b.co', 'wrong!', false]);

    await user.click(screen.getByRole('button', { name: 'Sign In' }));
    expect(screen.queryByText('Invalid email or password.')).toBeNull();
    answers[1].reject(new Error('not text'));
    expect(await screen.findByText('Sign in failed.')).toBeTruthy();
  });

  it('leaves the screen as it was when the register link is pressed', async () => {
    const { user } = renderSignIn(() => null);
    const before = document.body.innerHTML;
    const link = screen.getByRole('link', { name: 'Register on our website' });
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    fireEvent(link, click);
    await user.click(link);

    expect(click.defaultPrevented).toBe(true);
    expect(window.location.hash).toBe('');
    expect(document.body.innerHTML).toBe(before);
  });
});
