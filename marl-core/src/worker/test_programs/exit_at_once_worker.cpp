// A worker that ends before reading anything.
int main() { return 0; }
