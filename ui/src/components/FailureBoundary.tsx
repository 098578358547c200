// Keeps a malformed answer of the news service from taking the whole window
// down: if drawing the news throws, that part shows its failure text instead,
// and the footer (play, settings, sign-out) stays usable.
import { Component, type ReactNode } from 'react';

interface Props {
  fallback: ReactNode;
  children: ReactNode;
}

export class FailureBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}
